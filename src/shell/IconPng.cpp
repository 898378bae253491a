// Build-time helper: writes the program's icon (the image generator's art) at each size it is
// drawn at, as DIR/NxN/apps/sonvale.png for the desktop's icon theme.   sonvale-icon-png DIR
#include "shell/ToolbarArt.h"

#include <QDir>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sonvale-icon-png DIR\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int n : kAppIconSizes) {
        const QImage icon = ToolbarArt_AppIconImage(n);
        const QString folder = QString("%1/%2x%2/apps").arg(root).arg(n);
        if (icon.isNull() || !QDir().mkpath(folder) || !icon.save(folder + "/sonvale.png", "PNG")) {
            std::fprintf(stderr, "sonvale-icon-png: cannot write the %dx%d icon under %s\n", n, n, argv[1]);
            return 1;
        }
    }
    return 0;
}
