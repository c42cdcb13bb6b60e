#pragma once

#include "update/update_crypto.h"

namespace calvora::services::update {

// The public half of the release signing key: the only key a real installation trusts.
Ed25519PublicKey releasePublicKey();

}  // namespace calvora::services::update
