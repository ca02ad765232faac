/*
 * Reads the [Status] section of status.inf and turns its key=value entries into a query string.
 * QueryStatus takes the status and download paths from the settings and shows the options dialog
 * when either is missing. ReadStatusFile reads the section into a fixed buffer of NUL-ended
 * entries, offering the user retries while nothing is read. ParseStatusSection then joins the
 * entries with "&" and copies cc, prod and ext into the control state.
 */
#include "lists/StatusFile.h"

#include "text/CodePage.h"
#include "text/Formats.h"
#include "Settings.h"
#include "text/Text.h"
#include "Ui.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace veltoweb {

int ReadProfileSection(const QString &fileName, const QByteArray &section, char *buf, int size)
{
    // A buffer of under two bytes cannot hold even the closing NULs, so nothing is written.
    if (!buf || size < 2)
        return 0;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Section names match without regard to ASCII case or surrounding blanks and tabs.
    const QByteArray wanted = TrimBlanksAndTabs(section).toByteArray().toLower();
    bool inSection = false, found = false;
    int pos = 0;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        const QByteArray t = TrimBlanksAndTabs(line).toByteArray();
        if (t.startsWith('[')) {
            if (found)
                break;  // only the first section of that name is read
            const qsizetype close = t.indexOf(']');
            const QByteArray name =
                close < 0 ? QByteArray() : TrimBlanksAndTabs(t.mid(1, close - 1)).toByteArray().toLower();
            // A "[" line without "]" ends the current section without starting a new one.
            inSection = close >= 0 && name == wanted;
            found = inSection;
            continue;
        }
        // The entry stored is the raw line, leading blanks included; ParseStatusSection trims it.
        if (!inSection || t.isEmpty() || t.startsWith(';'))
            continue;
        // Entry plus its NUL, and room for the closing NUL.
        if (pos + line.size() + 2 > size) {
            // On overflow, the entry is cut to the room left and the buffer ends with two NULs.
            // With size 1024, the result is 1022.
            const int room = size - 2 - pos;
            if (room > 0)
                std::memcpy(buf + pos, line.constData(), static_cast<size_t>(room));
            buf[size - 2] = '\0';
            buf[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buf + pos, line.constData(), static_cast<size_t>(line.size()));
        pos += static_cast<int>(line.size());
        buf[pos++] = '\0';
    }
    // 0 means no section or no entries, which ReadStatusFile treats as a failed read.
    if (pos == 0)
        return 0;
    // A second NUL follows the last entry's own. Each entry's room check already reserved space
    // for it.
    buf[pos] = '\0';
    return pos;
}

QString StatusFolder(const QString &path)
{
    // The configuration asks for the "path name" of status.inf, so the file's
    // own name is often typed; a folder of that name stays a folder.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // For example, "C:\data\status.inf" gives "C:\data" and "/status.inf" gives "/". A bare
    // "status.inf" gives an empty folder.
    if (path.sliced(cut + 1).compare(QLatin1String("status.inf"), Qt::CaseInsensitive) != 0
        || QFileInfo(path).isDir())
        return path;
    if (cut < 0)
        return QString();
    return cut == 0 ? path.first(1) : path.first(cut);
}

QString StatusFileName(const QString &statusFilePath)
{
    const QString folder = StatusFolder(statusFilePath);
    // With no folder, the relative name "status.inf" is used.
    if (folder.isEmpty())
        return QStringLiteral("status.inf");
    return JoinPath(folder, QStringLiteral("status.inf"));
}

QString ReadStatusFile(ControlState &c, Ui &ui)
{
    constexpr int kSize = 1024;
    char buf[kSize];
    // The buffer is filled with blanks rather than zeros. If nothing is ever read,
    // ParseStatusSection finds no NUL and so no entries.
    std::memset(buf, ' ', kSize);
    for (;;) {
        const int stored = ReadProfileSection(StatusFileName(c.statusFilePath), "Status", buf, kSize);
        // The read is retried for as long as nothing was read and the user picks Again.
        if (stored != 0 || ui.showStatErr(c) != Choice::Again)
            break;
    }

    return ParseStatusSection(c, buf, kSize);
}

QString ParseStatusSection(ControlState &c, const char *buf, int size)
{
    QString query;
    // A null buffer or a non-positive size gives an empty range.
    const char *end = buf + (buf && size > 0 ? size : 0);
    const char *p = buf;
    while (p < end) {
        const char *nul = static_cast<const char *>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
        // After the closing second NUL, which gives an empty entry that is skipped for lack of
        // "=", the blanks left by memset hold no NUL, and that ends the loop.
        if (!nul)
            break;
        const QByteArray entry = TrimBlanks(QByteArrayView(p, nul - p)).toByteArray();
        const qsizetype eq = entry.indexOf('=');
        if (eq >= 0) {
            const QString key = FromCodePage(TrimBlanks(entry.left(eq)).toByteArray());
            const QString value = FromCodePage(TrimBlanks(entry.mid(eq + 1)).toByteArray());
            if (!query.isEmpty())
                query += QLatin1Char('&');
            query += key + QLatin1Char('=') + value;
            // Keys match regardless of case. A repeated key overwrites the earlier value and
            // appears twice in the query.
            if (key.compare(QLatin1String("cc"), Qt::CaseInsensitive) == 0)
                c.clientCode = value;
            else if (key.compare(QLatin1String("prod"), Qt::CaseInsensitive) == 0)
                c.productCode = value;
            else if (key.compare(QLatin1String("ext"), Qt::CaseInsensitive) == 0)
                c.extParam = value;
        }
        p = nul + 1;
    }
    // This runs whenever c.extParam is set, even if an earlier call set it. The "&" is added even
    // when the query is empty.
    if (!c.extParam.isEmpty())
        query += QStringLiteral("&ext=") + c.extParam;
    return query;
}

QString QueryStatus(ControlState &c, Ui &ui)
{
    if (c.statusFilePath.isEmpty())
        c.statusFilePath = ReadSetting(SettingKey::StatusFilePath);
    if (c.downloadPath.isEmpty())
        c.downloadPath = ReadSetting(SettingKey::DownloadPath);
    // The dialog appears only while a path is missing. Any choice except GiveUp goes on to read
    // the file with whatever paths c now holds.
    if ((c.statusFilePath.isEmpty() || c.downloadPath.isEmpty()) && ui.showOptions(c) == Choice::GiveUp)
        return QString();
    return ReadStatusFile(c, ui);
}

}  // namespace veltoweb
