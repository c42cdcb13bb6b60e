#include "update/release_key.h"

namespace calvora::services::update {

// Replaced by the release manager's own key before the first signed release
// (docs/updates.md, "Signing a release"). The private half of this one was never kept, so
// until then no control file can pass and no update is ever offered.
Ed25519PublicKey releasePublicKey() {
    return *fromHex<32>("1956174e7b0b313881e5ba035d5caf1e8e9450053a63dabcd0ad7fcc2919d892");
}

}  // namespace calvora::services::update
