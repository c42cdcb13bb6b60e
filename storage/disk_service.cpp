/*
 * Serves one caller over a line channel. Each line is parsed as a request; a hello with the
 * matching protocol version must come before anything else, and then format, volume and release
 * requests are answered. Every request first checks the named device against its recorded identity
 * and attaches it to the drive table. A format run wraps the table in ChosenDevice and hands it to
 * the format library, whose callbacks reach relay through g_running; relay forwards each one and
 * waits for the caller's answer line. A failed write or a closed channel sets m_callerGone, which
 * ends run and makes relay answer 0.
 */
#include "storage/disk_service.h"

#include "platform/linux/format_text.h"
#include "platform/linux/linux_format_library.h"
#include "platform/linux/volume_probe.h"
#include "storage/device_identity.h"

namespace calvora::storage {
namespace lx = platform::linux_os;
namespace {

// The format library's callback carries no context: the service whose run is going.
DiskService* g_running = nullptr;

// Outside a run, a stray callback gets 1.
std::uint8_t relayCallback(std::uint32_t code, std::uint32_t, void* data) {
    return g_running != nullptr ? g_running->relay(code, data) : 1;
}

std::u16string utf16Of(std::string_view ascii) {
    // Each byte becomes one UTF-16 unit, which is right only for ASCII; the UTF-8 label goes
    // through utf8ToUtf16 instead.
    return std::u16string(ascii.begin(), ascii.end());
}

// The caller's letter stands for one device: the one the request named, while it is still
// that device.
class ChosenDevice final : public lx::VolumeDevices {
public:
    ChosenDevice(lx::DriveTable& table, char callerLetter, char tableLetter,
                 DeviceIdentity identity, std::string sysRoot)
        : m_table(table),
          m_callerLetter(callerLetter),
          m_tableLetter(tableLetter),
          m_identity(std::move(identity)),
          m_sysRoot(std::move(sysRoot)) {}

    std::optional<lx::VolumeDevice> deviceFor(char letter) override {
        // The identity is checked again on every call, so a medium swapped after the request was
        // accepted is refused mid-run.
        if (letter != m_callerLetter || !identityHolds(m_identity, m_sysRoot)) {
            return std::nullopt;
        }
        std::optional<lx::VolumeDevice> device = m_table.deviceFor(m_tableLetter);
        if (device) {
            // The library sees the device under the caller's letter, though the table holds it
            // under its own.
            device->letter = m_callerLetter;
        }
        return device;
    }
    lx::ExclusiveUse releaseForExclusiveUse(char letter) override {
        if (letter != m_callerLetter || !identityHolds(m_identity, m_sysRoot)) {
            return lx::ExclusiveUse::Refused;
        }
        return m_table.releaseForExclusiveUse(m_tableLetter);
    }

private:
    lx::DriveTable& m_table;
    char m_callerLetter;
    char m_tableLetter;
    DeviceIdentity m_identity;
    std::string m_sysRoot;
};

const char* outcomeName(lx::ExclusiveUse outcome) {
    switch (outcome) {
        case lx::ExclusiveUse::Granted:
            return "granted";
        case lx::ExclusiveUse::InUse:
            return "in-use";
        case lx::ExclusiveUse::NoPermission:
            return "no-permission";
        case lx::ExclusiveUse::ReadOnly:
            return "read-only";
        case lx::ExclusiveUse::Refused:
            break;
    }
    // Refused and any value the switch does not list both give "refused".
    return "refused";
}

}  // namespace

DiskService::DiskService(LineChannel& channel, DiskServiceSettings settings)
    : m_channel(channel), m_settings(std::move(settings)), m_table(m_settings.tablePaths) {}

int DiskService::run() {
    // A failed reply sets m_callerGone, and the loop ends then as well as at end of input. run
    // returns 0 either way.
    while (!m_callerGone) {
        std::optional<LineChannel::Line> line = m_channel.readLine();
        if (!line) {
            break;
        }
        if (line->tooLong) {
            // An overlong line gets an error reply and the loop goes on with the next line.
            reply(Message{"error", {}}.with("reason", "line too long"));
            continue;
        }
        answer(line->text);
    }
    return 0;
}

void DiskService::answer(const std::string& line) {
    RequestResult parsed = parseRequest(line);
    if (!parsed.request) {
        reply(Message{"error", {}}.with("reason", parsed.error));
        return;
    }
    if (const auto* hello = std::get_if<HelloRequest>(&*parsed.request)) {
        // A hello with another version clears m_greeted, even after an earlier good hello.
        m_greeted = hello->version == kProtocolVersion;
        reply(m_greeted
                  ? helloMessage()
                  : Message{"error", {}}.with("reason", "this service speaks version " +
                                                            std::to_string(kProtocolVersion)));
        return;
    }
    if (!m_greeted) {
        reply(Message{"error", {}}.with("reason", "hello comes first"));
        return;
    }
    if (const auto* request = std::get_if<FormatRequestFields>(&*parsed.request)) {
        format(*request);
    } else if (const auto* request = std::get_if<VolumeRequest>(&*parsed.request)) {
        volume(*request);
    } else if (const auto* request = std::get_if<ReleaseRequest>(&*parsed.request)) {
        release(*request);
    }
}

std::optional<char> DiskService::find(const DeviceIdentity& device, std::string& why) {
    const std::string path = "/dev/" + device.name;
    if (!identityHolds(device, m_settings.sysRoot)) {
        why = path + " is not the device that was chosen (another medium, or gone)";
        return std::nullopt;
    }
    // The returned letter is the drive table's own, which need not be the caller's letter.
    lx::AttachResult attached = m_table.attach(path);
    if (!attached.ok()) {
        why = attached.error;
        return std::nullopt;
    }
    return attached.letter;
}

bool DiskService::reply(const Message& message) {
    if (!m_channel.writeLine(encodeMessage(message))) {
        // Any write failure ends the session, through run's loop and relay's early return.
        m_callerGone = true;
        return false;
    }
    return true;
}

void DiskService::refuseRun(const std::string& why, const std::string& oemCodePage) {
    // Every callback is answered, this one as any other.
    const std::string text = lx::utf8ToOem(why + ": nothing was written.", oemCodePage);
    // The refusal is relayed as a text callback, then a code-11 callback with flag 0, then done.
    // The caller sees a run's usual sequence, and each callback waits for its answer.
    platform::TextOutput output{1, text.c_str()};
    relay(14, &output);
    std::uint8_t flag = 0;
    relay(11, &flag);
    reply(Message{"done", {}});
}

void DiskService::format(const FormatRequestFields& request) {
    std::string why;
    std::optional<char> tableLetter = find(request.device, why);
    if (!tableLetter) {
        if (request.checkOnly) {
            // A check that cannot find the device answers with code 0 and the reason.
            reply(Message{"checked", {}}.with("code", "0").with("reason", why + "."));
        } else {
            refuseRun(why, request.oemCodePage);
        }
        return;
    }
    // request.root[0] is the caller's letter. ChosenDevice makes the library see the found device
    // under it, and nothing else.
    ChosenDevice chosen(m_table, request.root[0], *tableLetter, request.device, m_settings.sysRoot);
    lx::LinuxFormatOptions options = lx::LinuxFormatOptions::defaults(request.oemCodePage);
    // The second authorization is asked only for a drive that needs it.
    std::optional<lx::VolumeDevice> device = m_table.deviceFor(*tableLetter);
    // Fixed drives are allowed only when the request asks for it, the device is found and typed
    // Fixed, and the settings permit it; otherwise the flag stays false.
    options.allowFixedDrives = request.allowFixed && device &&
                               device->type == platform::DriveTypeCode::Fixed &&
                               m_settings.mayFormatFixed();
    lx::LinuxFormatLibrary library(chosen, options);

    platform::FormatExArguments arguments{};
    arguments.root = utf16Of(request.root);
    arguments.mediaFlag = platform::kMediaHardDisk;
    arguments.fileSystemName = utf16Of(request.fileSystemName);
    arguments.label = lx::utf8ToUtf16(request.labelUtf8);
    // The quick flag is passed as all ones or zero.
    arguments.quickFormat = request.quick ? 0xFFFFFFFFu : 0u;
    arguments.clusterSize = request.clusterSize;

    if (request.checkOnly) {
        // A check only asks the library whether it would refuse, with no callback, and writes
        // nothing. An empty "checked" reply means no refusal.
        std::optional<lx::PlanRefusal> refusal = library.refusalOf(arguments, std::nullopt);
        Message checked{"checked", {}};
        if (refusal) {
            checked.with("code", std::to_string(refusal->code)).with("reason", refusal->reason);
        }
        reply(checked);
        return;
    }
    // g_running is set only while formatEx runs, so relayCallback reaches this service then, and
    // answers 1 at any other time.
    g_running = this;
    library.formatEx(arguments, &relayCallback);
    g_running = nullptr;
    reply(Message{"done", {}});
}

std::uint8_t DiskService::relay(std::uint32_t code, void* data) {
    if (m_callerGone) {
        return 0;
    }
    Message event{"callback", {}};
    event.with("code", std::to_string(code));
    // Code 0 carries an int32 sent as "percent", code 11 a byte sent as "flag", and code 14 a text
    // sent as "text". Any other code, or null data, sends only the code.
    if (code == 0 && data != nullptr) {
        event.with("percent", std::to_string(*static_cast<const std::int32_t*>(data)));
    } else if (code == 11 && data != nullptr) {
        event.with("flag", std::to_string(*static_cast<const std::uint8_t*>(data)));
    } else if (code == 14 && data != nullptr) {
        const auto* text = static_cast<const platform::TextOutput*>(data);
        event.with("text", text->output != nullptr ? text->output : "");
    }
    if (!reply(event)) {
        return 0;
    }
    // The answer is read here, inside the library's callback, so during a run these lines never
    // reach run's loop.
    std::optional<LineChannel::Line> line = m_channel.readLine();
    if (!line) {
        // The caller has gone: stop, and let the library leave the drive usable.
        m_callerGone = true;
        return 0;
    }
    std::string error;
    std::optional<Message> answer = decodeMessage(line->text, error);
    const std::string* go = answer ? answer->field("go") : nullptr;
    // Only an "answer" message with go=1 continues; an undecodable line or any other reply gives
    // 0.
    return answer && answer->name == "answer" && go != nullptr && *go == "1" ? 1 : 0;
}

void DiskService::volume(const VolumeRequest& request) {
    std::string why;
    std::optional<char> letter = find(request.device, why);
    Message answer{"volume", {}};
    if (!letter) {
        // A device that is not found reports total and free as -1.
        reply(answer.with("found", "0").with("total", "-1").with("free", "-1"));
        return;
    }
    const std::u16string root = {static_cast<char16_t>(*letter), u':', u'\\'};
    std::optional<platform::VolumeInformation> information = m_table.volumeInformation(root);
    // Letters map to drive numbers from 1: 'C' gives 3.
    const int driveNumber = *letter - 'A' + 1;
    answer.with("found", information ? "1" : "0");
    if (information) {
        answer.with("label", lx::utf16ToUtf8(information->volumeName))
            .with("fs", lx::utf16ToUtf8(information->fileSystemName));
    }
    // total and free are sent even when volumeInformation gave nothing.
    answer.with("total", std::to_string(m_table.totalBytes(driveNumber)))
        .with("free", std::to_string(m_table.freeBytes(driveNumber)));
    reply(answer);
}

void DiskService::release(const ReleaseRequest& request) {
    std::string why;
    std::optional<char> letter = find(request.device, why);
    const lx::ExclusiveUse outcome =
        letter ? m_table.releaseForExclusiveUse(*letter) : lx::ExclusiveUse::Refused;
    reply(Message{"release", {}}.with("outcome", outcomeName(outcome)));
}

}  // namespace calvora::storage
