#pragma once

#include <QByteArray>

namespace rastel {

// The PEM text of the publisher's Ed25519 public key that the program was built with (the
// build's DRAVIK_UPDATE_KEY); empty when it was built without one.
QByteArray BuiltInPublicKey();

} // namespace rastel
