#pragma once

#include <QByteArray>

namespace window {

// Before the application is made. Qt needs a UTF-8 character type: where the environment's
// locale gives none (LANG unset, as a fresh login or a service has it, or LC_ALL=C), Qt switches
// to one and warns on every start. This chooses the one Qt would (the same locale in UTF-8, else
// C.UTF-8) in the program's own environment, where Qt then finds it and says nothing; every other
// category keeps what the environment gave. Returns the character type chosen, or empty when the
// environment's was UTF-8 already or no UTF-8 locale is installed (Qt then says so itself).
QByteArray chooseUtf8CharacterType();

} // namespace window
