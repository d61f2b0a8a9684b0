/*
 * Turns sheet names into text fit for file names and builds from them one distinct result set base
 * per pair.
 */
#include "ResultSetName.h"

#include <QString>

#include <map>

namespace comparison {

std::string safeSheetName(const std::string& name) {
    const QString in = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    QString out;
    out.reserve(in.size());
    for (const QChar c : in) {
        const bool keep = c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'+' || c == u'.';
        out += keep ? c : QChar(u'_');
    }
    // A leading dot would make a hidden file, or "." and "..".
    if (out.startsWith(u'.'))
        out[0] = u'_';
    if (out.isEmpty())
        out = QStringLiteral("sheet");
    return out.toStdString();
}

std::vector<std::string> setBases(const std::string& base, const std::vector<SetNaming>& pairs) {
    std::vector<std::string> bases;
    std::map<std::string, int> uses;
    for (const SetNaming& p : pairs) {
        bases.push_back(base + "." + safeSheetName(p.sheet1) + "-" + safeSheetName(p.sheet2));
        ++uses[bases.back()];
    }
    // Needs the complete counts, so that the first of several equal bases gets its indices too:
    // two "x.A-B" become "x.A-B_1-1" and "x.A-B_2-3".
    for (size_t k = 0; k < pairs.size(); ++k)
        if (uses[bases[k]] > 1)
            bases[k] += "_" + std::to_string(pairs[k].index1) + "-" + std::to_string(pairs[k].index2);
    return bases;
}

} // namespace comparison
