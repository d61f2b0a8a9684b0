/*
 * Turns file name bytes into UTF-16 text and back. Decoding takes one whole UTF-8 sequence at a
 * time and escapes a single byte where that fails; encoding turns each escape into its byte again
 * and leaves the rest to Qt.
 */
#include "LocalFileName.h"

#include "Utf8.h"

namespace sys {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // + the byte, 0x80 to 0xFF

// 0 marks a byte that can't start a sequence, such as the continuation byte 0x80.
size_t sequenceLength(unsigned char lead) {
    return (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
}

} // namespace

QString QStringFromFileName(std::string_view name) {
    QString out;
    out.reserve(static_cast<qsizetype>(name.size()));
    size_t i = 0;
    while (i < name.size()) {
        const auto lead = static_cast<unsigned char>(name[i]);
        if (lead < 0x80) {
            out += QChar(lead);
            ++i;
            continue;
        }
        const size_t length = sequenceLength(lead);
        if (length != 0 && i + length <= name.size() && isValidUtf8(name.substr(i, length))) {
            out += QString::fromUtf8(name.data() + i, static_cast<qsizetype>(length));
            i += length;
        } else {
            // Only one byte is used up, so decoding resumes at the next: the bytes E2 41 give
            // U+DCE2 and then "A".
            out += QChar(static_cast<char16_t>(kEscapeBase + lead));
            ++i;
        }
    }
    return out;
}

std::string FileNameFromQString(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        // Pairs are tested first: the low half of a real pair may lie in U+DC80..U+DCFF and would
        // otherwise be written as an escaped byte.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text.mid(i, 2).toStdString();
            ++i;
        } else if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
            out += static_cast<char>(c - kEscapeBase);
        } else {
            out += QString(QChar(c)).toStdString();
        }
    }
    return out;
}

} // namespace sys
