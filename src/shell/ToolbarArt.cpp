/*
 * Supplies the toolbar and program pictures from embedded TGA resources. ToolbarArt_Load() decodes
 * one picture and answers a null image on any failure; the button functions then draw a plain
 * labelled button, while the program icon just lacks that size. Nothing is cached, so each call
 * decodes again.
 */
#include "shell/ToolbarArt.h"

#include "panel/draw/Tga.h"

#include <QFile>
#include <QPainter>

#include <span>

namespace {

// Indexed by ToolbarArtId, as are the labels below: both must keep the enum's order.
constexpr const char* kMainNames[] = {"TbChan", "TbParEq", "TbGraEq", "TbDynEq",
                                      "TbPlus", "TbMinus", "TbPgUp",  "TbPgDn"};
constexpr const char* kMainLabels[] = {"F5 Channel", "F6 Par. EQ", "F7 Gra. EQ", "F8 Dyn. EQ",
                                       "+ Adjust",   "- Adjust",   "Pg Up",      "Pg Dn"};
// Indexed by the bypass button's number, 0 to 3; "In" or "Out" is added to the name for the state.
constexpr const char* kBypassNames[] = {"TbBpChan", "TbBpPeq", "TbBpGeq", "TbBpDyn"};
constexpr const char* kBypassLabels[] = {"F1 Channel", "F2 Par. EQ", "F3 Gra. EQ", "F4 Dyn. EQ"};

// Without the generated picture the button still says what it does.
QPixmap Plain(const char* label, QColor bar)
{
    QPixmap pixmap(kToolbarArtWidth, kToolbarArtHeight);
    pixmap.fill(QColor(184, 188, 184));
    QPainter painter(&pixmap);
    // An invalid colour means no bar, as for the main buttons. Otherwise the bar is 52 x 4 pixels,
    // starting at (3, 25).
    if (bar.isValid()) {
        painter.fillRect(3, kToolbarArtHeight - 7, kToolbarArtWidth - 6, 4, bar);
    }
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.drawText(QRect(0, 2, kToolbarArtWidth, kToolbarArtHeight - 8), Qt::AlignCenter, label);
    return pixmap;
}

}  // namespace

QImage ToolbarArt_Load(const char* name)
{
    // The resource names are upper case: "TbChan" opens ":/art/TBCHAN.TGA".
    QFile file(QString(":/art/%1.TGA").arg(QString(name).toUpper()));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    const std::span<const uint8_t> all(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                       static_cast<size_t>(bytes.size()));
    TgaHeader header{};
    if (!Tga_ParseHeader(all, &header) || !Tga_IsDrawable(header)) {
        return {};
    }
    const int w = header.width;
    const int h = header.height;
    const size_t first = kTgaHeaderSize + header.idLength;
    // Checked before any pixel is read, as the size comes from the header: a 58 x 32 picture needs
    // 58 * 32 * 2 = 3712 bytes after the header and its id field.
    if (all.size() < first + static_cast<size_t>(w) * static_cast<size_t>(h) * 2) {
        return {};
    }
    const uint8_t* pixels = all.data() + first;
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // Stored rows run bottom-up.
        const uint8_t* row = pixels + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) * 2;
        auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint32_t v = Tga_PixelTo565(static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8)));
            // Spreads the 5, 6 and 5 bits into the high ends of three bytes and leaves the low
            // bits zero, so 0xFFFF becomes 0xFFF8FCF8, not pure white.
            out[x] = 0xFF000000u | (((v >> 8) & 0xF8) << 16) | (((v >> 3) & 0xFC) << 8) | ((v << 3) & 0xFF);
        }
    }
    return image;
}

QPixmap ToolbarArt_Main(ToolbarArtId id)
{
    const QImage image = ToolbarArt_Load(kMainNames[id]);
    return image.isNull() ? Plain(kMainLabels[id], QColor()) : QPixmap::fromImage(image);
}

QImage ToolbarArt_AppIconImage(int size)
{
    for (int n : kAppIconSizes) {
        if (n == size) {
            QImage image = ToolbarArt_Load(QString("AppIcon%1").arg(n).toLatin1().constData());
            if (image.isNull()) {
                return image;
            }
            // The art has no alpha: the body grey around the rounded tile is the transparent part.
            image = image.convertToFormat(QImage::Format_ARGB32);
            // Copied before the loop, which clears this very pixel first. Every pixel of exactly
            // this colour turns transparent, inside the tile too.
            const QRgb body = image.pixel(0, 0);
            for (int y = 0; y < image.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    row[x] = row[x] == body ? qRgba(0, 0, 0, 0) : row[x];
                }
            }
            return image;
        }
    }
    return {};
}

QIcon ToolbarArt_AppIcon()
{
    QIcon icon;
    for (int n : kAppIconSizes) {
        const QImage image = ToolbarArt_AppIconImage(n);
        // A size without a picture is left out; if none loads, the icon is empty.
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    return icon;
}

QIcon ToolbarArt_Icon(const QPixmap& art)
{
    QIcon icon(art);
    for (int times : {2, 3}) {
        QPixmap scaled = art.scaled(art.size() * times, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // At twice the size the picture has 116 x 64 pixels; the ratio makes it count as 58 x 32
        // again, for a screen of that scale.
        scaled.setDevicePixelRatio(times);
        icon.addPixmap(scaled);
    }
    return icon;
}

QPixmap ToolbarArt_Bypass(int index, bool in)
{
    const QString name = QString(kBypassNames[index]) + (in ? "In" : "Out");
    const QImage image = ToolbarArt_Load(name.toLatin1().constData());
    if (!image.isNull()) {
        return QPixmap::fromImage(image);
    }
    return Plain(kBypassLabels[index], in ? QColor(0, 252, 0) : QColor(0, 96, 96));
}
