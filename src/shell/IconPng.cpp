// Build-time helper: writes the program's icon (the image generator's art) as a PNG for the
// desktop's icon theme.   sonvale-icon-png FILE
#include "shell/ToolbarArt.h"

#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sonvale-icon-png FILE\n");
        return 2;
    }
    const QImage icon = ToolbarArt_Load("AppIcon");
    return !icon.isNull() && icon.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
