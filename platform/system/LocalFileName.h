#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace sys {

// File names on Linux are bytes, and not every name is UTF-8; a QString holds text.
// These two carry any name through a QString and back unchanged: each byte that is
// not part of well-formed UTF-8 becomes the lone surrogate U+DC80..U+DCFF (the
// "surrogate escape" of other tools), which no text contains. Qt's own conversions
// would turn such a byte into a replacement character and name another file.
QString QStringFromFileName(std::string_view name);
std::string FileNameFromQString(const QString& text);

} // namespace sys
