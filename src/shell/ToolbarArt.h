// The toolbar buttons' pictures (58 x 32) and the program's icon, drawn by the panel's image generator and embedded in
// the window's own resources, so the window's buttons have the panel's look.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

inline constexpr int kToolbarArtWidth = 58;
inline constexpr int kToolbarArtHeight = 32;
// The sizes the icon is drawn at (each its own picture, none scaled).
inline constexpr int kAppIconSizes[] = {16, 24, 32, 48, 64};

enum ToolbarArtId : int {
    ToolbarArtChannel,  // F5 Channel
    ToolbarArtParEq,    // F6 Par. EQ
    ToolbarArtGraEq,    // F7 Gra. EQ
    ToolbarArtDynEq,    // F8 Dyn. EQ
    ToolbarArtPlus,     // + Adjust
    ToolbarArtMinus,    // - Adjust
    ToolbarArtPgUp,     // Pg Up Channel
    ToolbarArtPgDn,     // Pg Dn Channel
};

// An embedded 16-bit TGA of the window's art as a QImage (null when there is none of that name).
QImage ToolbarArt_Load(const char* name);
QPixmap ToolbarArt_Main(ToolbarArtId id);
// The icon drawn for size x size (one of kAppIconSizes; null otherwise), and all of them as one
// icon for the window, the About box and the desktop.
QImage ToolbarArt_AppIconImage(int size);
QIcon ToolbarArt_AppIcon();
// A button's icon of its art: on a screen that scales the window up, whole pixels doubled rather
// than smoothed, so the labels stay sharp.
QIcon ToolbarArt_Icon(const QPixmap& art);
// Bypass button i (0 channel, 1 parametric EQ, 2 graphic EQ, 3 dynamic EQ): in = the section
// is in (bright green bar), else out (dark teal bar).
QPixmap ToolbarArt_Bypass(int index, bool in);
