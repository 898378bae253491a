// The toolbar buttons' pictures (53 x 27), drawn by the panel's image generator and embedded in
// the window's own resources, so the window's buttons have the panel's look.
#pragma once

#include <QImage>
#include <QPixmap>

inline constexpr int kToolbarArtWidth = 53;
inline constexpr int kToolbarArtHeight = 27;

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
// Bypass button i (0 channel, 1 parametric EQ, 2 graphic EQ, 3 dynamic EQ): in = the section
// is in (bright green bar), else out (dark teal bar).
QPixmap ToolbarArt_Bypass(int index, bool in);
