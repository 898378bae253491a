// The copy, paste and reset keys on the graphic-EQ page and the two pages of relative curves, all
// routed through one router: what each page copies, which box each key opens, and that a key
// meant for the other box changes nothing while one is open.
#include "pages/geq/GeqFixture.h"

#include "pages/channel/CopyPasteBox.h"
#include "pages/channel/EqResetDialog.h"

namespace geqtest {
namespace {

class SectionKeysTest : public GeqTest {};

struct KeysCase {
    const char* name;
    int pageKey;
    int32_t shownPage;
    bool copies;  // the relative curves have nothing of their own to copy
};

const KeysCase kCases[] = {
    {"graphic EQ", PanelKey_Page0 + UiPage_GraEq, UiPage_GraEq, true},
    {"all channels", PanelKey_Page10, UiPage_AllChannels, false},
    {"group", PanelKey_Page11, UiPage_Group, false},
};

TEST_F(SectionKeysTest, EachPageCopiesAsItsOwnAndOpensOneBoxAtATime)
{
    for (const KeysCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CopyPasteBox_ResetForTest();
        SetCurrentChannel(9);
        Key(c.pageKey);
        ASSERT_EQ(ShownIndex(), c.shownPage);
        PageRecord* page = PageRecord_Of(ShownPageObject());
        ASSERT_NE(page, nullptr);

        Key(PanelKey_Copy);
        EXPECT_EQ(CopyPasteBox_Clipboard().section, c.copies ? kSectionGraEq : 0);
        EXPECT_EQ(page->modal, nullptr) << "copy opens no box";

        Key(PanelKey_Reset);
        ASSERT_EQ(page->modal, &EqResetDialog.box.head);
        Key(PanelKey_Paste);
        Key(PanelKey_Copy);
        EXPECT_EQ(page->modal, &EqResetDialog.box.head) << "paste and copy leave the reset dialog alone";
        Ui_SendPointer(page->modal, UiMsg_Cancel, 0, 0, &page->head);
        ASSERT_EQ(page->modal, nullptr);

        Key(PanelKey_Paste);
        ASSERT_EQ(page->modal, &CopyPasteBox.box.head);
        Key(PanelKey_Reset);
        EXPECT_EQ(page->modal, &CopyPasteBox.box.head) << "reset leaves the copy and paste box alone";
        Ui_SendPointer(page->modal, UiMsg_Cancel, 0, 0, &page->head);
        EXPECT_EQ(page->modal, nullptr);
    }
}

}  // namespace
}  // namespace geqtest
