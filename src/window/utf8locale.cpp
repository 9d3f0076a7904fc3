/*
 * Moves the process to a UTF-8 character type and records it in the environment, so that a later
 * setlocale(LC_ALL, "") arrives at the same locale.
 */
#include "window/utf8locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include <langinfo.h>
#include <strings.h>

namespace window {

namespace {

bool characterTypeIsUtf8()
{
    const char *codeset = nl_langinfo(CODESET);
    return ::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "utf8") == 0;
}

// The categories LC_ALL stands for besides LC_CTYPE, as glibc has them.
constexpr const char *otherCategories[] = {
    "LC_COLLATE", "LC_MESSAGES",  "LC_MONETARY",       "LC_NUMERIC",     "LC_TIME", "LC_ADDRESS",
    "LC_IDENTIFICATION", "LC_MEASUREMENT", "LC_NAME", "LC_PAPER", "LC_TELEPHONE"};

} // namespace

QByteArray chooseUtf8CharacterType()
{
    // The program starts in the C locale and nl_langinfo answers for the current one, so the
    // environment's locale must be adopted before it is asked.
    std::setlocale(LC_ALL, "");
    if (characterTypeIsUtf8())
        return {};
    // Cut to language and country: "de_DE.ISO-8859-15@euro" or "de_DE@euro" becomes "de_DE", and
    // "de_DE.UTF-8" is tried first.
    QByteArray name = std::setlocale(LC_CTYPE, nullptr);
    if (const auto cut = name.indexOf('.'); cut >= 0)
        name.truncate(cut);
    if (const auto cut = name.indexOf('@'); cut >= 0)
        name.truncate(cut);
    QByteArray chosen;
    for (const QByteArray &candidate : {name + ".UTF-8", QByteArray("C.UTF-8"), QByteArray("C.utf8")}) {
        if (const char *set = std::setlocale(LC_CTYPE, candidate.constData())) {
            chosen = set;
            break;
        }
    }
    if (chosen.isEmpty())
        return {};
    // LC_ALL would hide LC_CTYPE: it is spread over the categories it stood for.
    if (const char *all = std::getenv("LC_ALL"); all && *all) {
        // Copied because setenv and unsetenv may invalidate what getenv returned.
        const QByteArray value = all;
        for (const char *category : otherCategories)
            ::setenv(category, value.constData(), 1);
        ::unsetenv("LC_ALL");
    }
    ::setenv("LC_CTYPE", chosen.constData(), 1);
    return chosen;
}

} // namespace window
