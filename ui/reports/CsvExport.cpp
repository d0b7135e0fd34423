/*
 * Turns a model into CSV text: csvField makes each cell safe for a spreadsheet, and writeCsv joins
 * the titles and every row into lines written through a QSaveFile, so the file on disk changes
 * only when commit succeeds.
 */
#include "CsvExport.h"

#include <QAbstractItemModel>
#include <QRegularExpression>
#include <QSaveFile>

namespace talvern::ui {

QString csvField(const QString& value) {
    QString text = value;
    static const QRegularExpression plainNumber(QStringLiteral("^-?[0-9]+([.,][0-9]+)?$"));
    // Example: "-12,5" matches plainNumber and is left as it is, while "-x" becomes "'-x" and
    // "=SUM(A1)" becomes "'=SUM(A1)".
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front()) && !plainNumber.match(text).hasMatch()) {
        text.prepend(QLatin1Char('\''));
    }
    // This is checked after the apostrophe is added. Example: a;b is written as "a;b", and say
    // "hi" is written as "say ""hi""".
    const bool quote = text.contains(QLatin1Char(kCsvSeparator)) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                       (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quote) {
        return text;
    }
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString writeCsv(const QAbstractItemModel& model, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    const int columns = model.columnCount();
    auto line = [&](auto cellText) {
        QString out;
        for (int column = 0; column < columns; ++column) {
            if (column > 0) {
                out += QLatin1Char(kCsvSeparator);
            }
            out += csvField(cellText(column));
        }
        out += QStringLiteral("\r\n");
        return out.toUtf8();
    };
    file.write("\xEF\xBB\xBF");
    file.write(line([&](int column) { return model.headerData(column, Qt::Horizontal).toString(); }));
    QByteArray chunk;
    const int rows = model.rowCount();
    for (int row = 0; row < rows; ++row) {
        chunk += line([&](int column) { return model.index(row, column).data().toString(); });
        // Lines are gathered and written in blocks of just over 64 KiB rather than with one write
        // per row.
        if (chunk.size() > (1 << 16)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    // Until commit the target file is untouched; a failed commit, or the early return above,
    // discards the temporary copy.
    if (!file.commit()) {
        return file.errorString();
    }
    return {};
}

} // namespace talvern::ui
