/*
 * Runs a fake-capacity probe in the disk service and turns its messages into a
 * ServiceProbeVerdict. Once the request is sent, each "callback" message is answered at once.
 * Output lines go to onLine; any other callback asks keepGoing, and the answer tells the service
 * whether to go on. A "probe" message ends the loop with the verdict, and a lost service ends it
 * with an error.
 */
#include "storage/client/probe_via_service.h"

#include "storage/protocol/device_identity.h"
#include "storage/seams/callback_codes.h"

namespace calvora::storage::client {

ServiceProbeVerdict probeViaService(DiskServiceClient& service, const std::string& devicePath,
                                    bool allowFixed,
                                    const std::function<void(const std::string& line)>& onLine,
                                    const std::function<bool()>& keepGoing) {
    ServiceProbeVerdict verdict;
    const std::optional<protocol::DeviceIdentity> identity = protocol::identityOfDevice(devicePath);
    // A path with no identity is refused before the service is started, so no password is asked
    // for.
    if (!identity) {
        verdict.refusal = devicePath + " is no block device";
        return verdict;
    }
    std::string why;
    if (!service.start(why) || !service.send(protocol::probeMessage(*identity, allowFixed))) {
        verdict.refusal = "administrator rights are needed to probe " + devicePath + ": " + why;
        return verdict;
    }
    for (;;) {
        const std::optional<protocol::Message> message = service.receive();
        if (!message) {
            verdict.error =
                "the disk service ended before the probe did; the stick may keep "
                "some of the probe's blocks";
            return verdict;
        }
        // The final message: outcome, holds-all and kept count only when their values match
        // exactly, so a missing field reads as false.
        if (message->name == "probe") {
            const auto is = [&](const char* key, const char* value) {
                const std::string* field = message->field(key);
                return field != nullptr && *field == value;
            };
            // A reason here is the service's refusal, kept beside whatever other fields came with
            // it.
            if (const std::string* reason = message->field("reason")) {
                verdict.refusal = *reason;
            }
            verdict.done = is("outcome", "done");
            verdict.stopped = is("outcome", "stopped");
            verdict.holdsAll = is("holds-all", "1");
            verdict.kept = is("kept", "1");
            if (const std::string* error = message->field("error")) {
                verdict.error = *error;
            }
            return verdict;
        }
        if (message->name != "callback") {
            continue;
        }
        const std::string* code = message->field("code");
        const std::string* text = message->field("text");
        bool goOn = true;
        // Codes are compared as decimal text, the output code written by to_string. Output lines
        // never stop the probe; every other callback, progress included, asks keepGoing.
        if (code != nullptr && *code == std::to_string(fmifs_code::kOutput) && text != nullptr) {
            onLine(*text);
        } else {
            goOn = keepGoing();
        }
        // Output lines get an answer too, always go=1.
        service.send(protocol::Message{"answer", {}}.with("go", goOn ? "1" : "0"));
    }
}

}  // namespace calvora::storage::client
