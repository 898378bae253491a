/*
 * Checks the parameter model, an object that holds one value or text and announces its changes to
 * a notify target. Edits arrive as messages and pass a lock gate and a clamp taken from the
 * model's descriptor row; polls fetch the value from a source procedure instead. The tests stand
 * in for the surroundings with a small descriptor table, a source and a lock level that are set
 * through file globals, and a probe as the target. Make() builds the model for a given row, after
 * which a test sends messages and compares the answer, the fields and the logs.
 */
#include "ObjectProbe.h"

#include "panel/object/ParamModel.h"
#include "panel/object/UiState.h"

#include <climits>
#include <cstring>
#include <string>

using namespace objtest;

namespace {

// Globals, because Source has to be a plain function and cannot carry state of its own. The
// fixture resets them before each test.
int32_t g_lockLevel = 0;
int32_t g_sourceValue = 0;
std::string g_sourceText;
int g_sourceReads = 0;

// A source procedure as a page provides one: reads (null, 4, id, type, out).
intptr_t Source(UiObject*, int msg, intptr_t, intptr_t b, intptr_t c)
{
    // Refused calls are not counted, so g_sourceReads holds completed reads only.
    if (msg != UiMsg_Get || c == 0) {
        return 0;
    }
    ++g_sourceReads;
    if (b == UiParamType_String) {
        // strncpy writes no terminator when the text fills the space, hence the explicit zero in
        // the last byte.
        std::strncpy(reinterpret_cast<char*>(c), g_sourceText.c_str(), kUiParamTextSize - 1);
        reinterpret_cast<char*>(c)[kUiParamTextSize - 1] = '\0';
    } else {
        *reinterpret_cast<int32_t*>(c) = g_sourceValue;
    }
    return 1;
}

// Five entries for the values 0 to 4, which is the range of row 0x3002.
const double kFrequencies[] = {20.0, 25.0, 31.5, 40.0, 50.0};

// The columns are id, offset, minimum, maximum, lock class and value table. The end row stops a
// search for an unknown id. Tests address rows 0 and 2 by index, so new rows belong just before
// the end row.
const ParamDescriptor kTable[] = {
    {0x2001, 1, 0, 63, kLockClassChannel, {}},
    {0x2002, -720, 0, 720, kLockClassChannel, {}},
    {0x3001, 0, -48, 48, kLockClassGeq, {}},
    {0x3002, 0, 0, 4, kLockClassGeq, kFrequencies},
    {0x4001, 0, 0, 0, 0, {}},
    {0x4002, 0, 0, 9, kLockClassPreset, {}},
    {0x1203, 0, 0, 0, 0, {}},
    {kParamDescriptorEnd, 0, 0, 0, 0, {}},
};

class ParamModelTest : public ObjectTest {
protected:
    void SetUp() override
    {
        // The base set-up resets the hooks, so the lock hook has to be installed after it.
        ObjectTest::SetUp();
        g_lockLevel = 0;
        g_sourceValue = 0;
        g_sourceText.clear();
        g_sourceReads = 0;
        UiStateHooks lock;
        lock.lockLevel = [] { return g_lockLevel; };
        UiState_SetHooks(lock);
        Probe_Init(&target, 1);
        ParamModel_Create(&model, nullptr, nullptr, nullptr);
    }
    // A model of the descriptor with that id, notifying the probe target.
    void Make(int32_t id, int32_t value = 0)
    {
        // Starts from a fresh model, so a test may call Make() again for another row. A failing
        // ASSERT in here leaves only Make(), not the calling test.
        ParamModel_Create(&model, nullptr, nullptr, nullptr);
        ASSERT_EQ(Send(UiMsg_Set, UiProp_Descriptors, id, W(kTable)), 1);
        ASSERT_EQ(Send(UiMsg_Set, UiProp_NotifyTarget, 0, W(&target.head)), 1);
        // Written straight into the field: no clamp, lock or notification applies to the starting
        // value. The log is then cleared so that only the messages of the test itself count.
        model.value = value;
        Log().clear();
    }
    intptr_t Send(int msg, intptr_t a, intptr_t b, intptr_t c) { return UiObject_Send(&model.head, msg, a, b, c); }
    std::vector<Call> Notifications() const
    {
        std::vector<Call> v;
        for (const Call& c : Log()) {
            if (c.msg == UiMsg_Notify) {
                v.push_back(c);
            }
        }
        return v;
    }
    // Counts all painter requests of whatever kind, and Make() does not reset them.
    size_t Flushes() const { return PainterLog().size(); }

    Probe target;
    ParamModel model{};
};

// The clamp comes before the comparison with the old value. With 720 in place, 9999 becomes 720
// again and stays silent, while -5 becomes 0 and is announced. The target gets (id,
// kUiNotifyChange, model), the word order a hub expects.
TEST_F(ParamModelTest, SetClampsAndNotifiesExactlyOnce)
{
    Make(0x2002, 100);
    EXPECT_EQ(Send(UiMsg_Set, UiProp_Value, 800, 0), 720);
    EXPECT_EQ(model.value, 720);
    EXPECT_EQ(Notifications(), (std::vector<Call>{{&target.head, UiMsg_Notify, 0x2002, kUiNotifyChange, W(&model)}}));
    Log().clear();
    EXPECT_EQ(Send(UiMsg_Set, UiProp_Value, 720, 0), 720);
    EXPECT_EQ(Send(UiMsg_Set, UiProp_Value, 9999, 0), 720);
    EXPECT_TRUE(Notifications().empty()) << "no change, no notification";
    EXPECT_EQ(Send(UiMsg_Set, UiProp_Value, -5, 0), 0);
    EXPECT_EQ(Notifications().size(), 1u);
    // Words beyond 32 bits saturate before the clamp.
    EXPECT_EQ(Send(UiMsg_Set, UiProp_Value, intptr_t{1} << 40, 0), 720);
}

TEST_F(ParamModelTest, EqualMinimumAndMaximumMeansNoClamp)
{
    // This row has 0 for both bounds. Taken as a real range it would force each value to 0.
    Make(0x4001);
    EXPECT_EQ(Send(UiMsg_Set, UiProp_Value, 123456, 0), 123456);
    EXPECT_EQ(Send(UiMsg_Set, UiProp_Value, -99, 0), -99);
}

TEST_F(ParamModelTest, LockMatrixOverLevelsClassesAndEdits)
{
    struct Row {
        int32_t id;
        uint32_t lockClass;
    };
    const Row rows[] = {{0x4001, 0}, {0x2001, kLockClassChannel}, {0x3002, kLockClassGeq}, {0x4002, kLockClassPreset}};
    // Allowed classes by level: 0 all, 1 GEQ and presets, 2 GEQ, 3 presets, 4 none but class 0.
    const bool allowed[5][3] = {
        {true, true, true}, {false, true, true}, {false, true, false}, {false, false, true}, {false, false, false}};
    enum Edit { Set, Adjust, Toggle };
    for (int32_t level = 0; level < 5; ++level) {
        for (const Row& row : rows) {
            // Starting from 1, setting 3 and adding 2 both give 3, and toggling gives 0, so an
            // accepted edit can't be mistaken for a refused one. The value 3 lies within the range
            // of each row used, which keeps the clamp out of the picture.
            for (Edit edit : {Set, Adjust, Toggle}) {
                // The lock is opened for the set-up and applied only to the edit under test.
                g_lockLevel = 0;
                Make(row.id, 1);
                g_lockLevel = level;
                // Maps the class to a column: 1 to 0, 2 to 1, anything else to 2. At level 2,
                // class 2 reads allowed[2][1], which is true, and class 1 reads allowed[2][0],
                // which is false. Class 0 skips the table and may change at each level.
                const bool mayChange =
                    row.lockClass == 0 || allowed[level][row.lockClass == 1 ? 0 : (row.lockClass == 2 ? 1 : 2)];
                SCOPED_TRACE(testing::Message() << "level " << level << " class " << row.lockClass << " edit " << edit);
                EXPECT_EQ(LockGate_IsLocked(row.lockClass), !mayChange);
                intptr_t answer = 0;
                switch (edit) {
                case Set:
                    answer = Send(UiMsg_Set, UiProp_Value, 3, 0);
                    EXPECT_EQ(answer, mayChange ? 3 : 1) << "the answer is the value as it stands";
                    break;
                case Adjust:
                    answer = Send(UiMsg_Adjust, UiProp_Value, 2, 0);
                    EXPECT_EQ(answer, mayChange ? 3 : 1);
                    break;
                case Toggle:
                    answer = Send(UiMsg_Toggle, UiProp_Value, 0, 0);
                    EXPECT_EQ(answer, mayChange ? 0 : 1);
                    break;
                }
                EXPECT_EQ(model.value, mayChange ? (edit == Toggle ? 0 : 3) : 1);
                EXPECT_EQ(Notifications().size(), mayChange ? 1u : 0u);
            }
        }
    }
}

TEST_F(ParamModelTest, LockLevelFourLocksEveryClassBitAndLevelsStayInRange)
{
    // Walks the eight single bits from 1 to 0x80. Class 0 and bit 0x100 lie outside them and stay
    // open even at level 4.
    for (uint32_t bit = 1; bit <= 0x80; bit <<= 1) {
        EXPECT_TRUE(LockGate_IsLockedAt(bit, 4)) << bit;
    }
    EXPECT_FALSE(LockGate_IsLockedAt(0, 4));
    EXPECT_FALSE(LockGate_IsLockedAt(0x100, 4));
    // A level outside 0..4, from the gate's caller or from the lock hook, is kept within it.
    EXPECT_TRUE(LockGate_IsLockedAt(kLockClassGeq, 99));
    EXPECT_FALSE(LockGate_IsLockedAt(kLockClassChannel, -3));
    // Here the hook itself supplies the bad level, and UiState_LockLevel() brings it into range
    // before anyone sees it.
    g_lockLevel = 1000;
    EXPECT_EQ(UiState_LockLevel(), 4);
    g_lockLevel = -1;
    EXPECT_EQ(UiState_LockLevel(), 0);
    UiState_SetHooks({});
    EXPECT_EQ(UiState_LockLevel(), 0) << "no hook: no lock";
}

TEST_F(ParamModelTest, HoldKeepsTheUnclampedSumAndAdjustsFromIt)
{
    Make(0x3001, 40);
    // Switching hold on copies the present value, 40, into held as the base for later steps.
    EXPECT_EQ(Send(UiMsg_Set, UiProp_Hold, 1, 0), 1);
    EXPECT_EQ(model.held, 40);
    // 40 + 20 is kept as 60 in held, while the value stops at 48. Stepping back by 20 therefore
    // returns to 40; counted from the clamped value it would have been 28.
    EXPECT_EQ(Send(UiMsg_Adjust, UiProp_Value, 20, 0), 48);
    EXPECT_EQ(Send(UiMsg_Get, UiProp_HeldValue, 0, 0), 60);
    EXPECT_EQ(Send(UiMsg_Get, UiProp_Value, 0, 0), 48);
    EXPECT_EQ(Send(UiMsg_Adjust, UiProp_Value, -20, 0), 40);
    EXPECT_EQ(model.held, 40);
    // Set 601 goes the same way as 29.
    EXPECT_EQ(Send(UiMsg_Set, UiProp_HeldValue, -70, 0), -48);
    EXPECT_EQ(model.held, -70);
    // Without hold the value is the base again.
    Send(UiMsg_Set, UiProp_Hold, 0, 0);
    // held was -70, and a step from there would still clamp to -48. The answer -47 shows that the
    // step started from the value.
    EXPECT_EQ(Send(UiMsg_Adjust, UiProp_Value, 1, 0), -47);
}

TEST_F(ParamModelTest, AdjustSaturatesInsteadOfOverflowing)
{
    Make(0x4001, INT32_MAX - 1);
    EXPECT_EQ(Send(UiMsg_Adjust, UiProp_Value, 10, 0), INT32_MAX);
    // The step is first cut to INT32_MIN, and INT32_MAX + INT32_MIN is -1. The row has no clamp,
    // so the result is the bare sum.
    EXPECT_EQ(Send(UiMsg_Adjust, UiProp_Value, INTPTR_MIN, 0), -1);
}

TEST_F(ParamModelTest, QuietPollTakesTheSourceWithoutNotificationEvenWhenLocked)
{
    Make(0x2001, 5);
    // Set directly instead of through UiMsg_Build, which would read the source at once.
    model.source = Source;
    g_sourceValue = 5;
    // A first word of 1 makes the poll quiet. The answer tells whether the value changed.
    EXPECT_EQ(Send(UiMsg_Update, 1, 0, 0), 0) << "unchanged";
    g_lockLevel = 4;
    g_sourceValue = 99;
    EXPECT_EQ(Send(UiMsg_Update, 1, 0, 0), 1);
    EXPECT_EQ(model.value, 63) << "clamped";
    EXPECT_TRUE(Notifications().empty());
    EXPECT_EQ(Flushes(), 0u);
}

TEST_F(ParamModelTest, LoudPollGoesThroughTheGateAndFlushes)
{
    Make(0x2001, 5);
    model.source = Source;
    g_sourceValue = 9;
    EXPECT_EQ(Send(UiMsg_Update, 0, 0, 0), 1);
    EXPECT_EQ(model.value, 9);
    EXPECT_EQ(Notifications().size(), 1u);
    EXPECT_EQ(Flushes(), 1u);
    // Locked: the value stays, and the screen is flushed all the same.
    Log().clear();
    // Level 2 leaves only the GEQ class open, and this row is of the channel class. The answer is
    // still 1 because the source differs from the model, 12 against 9.
    g_lockLevel = 2;
    g_sourceValue = 12;
    EXPECT_EQ(Send(UiMsg_Update, 0, 0, 0), 1);
    EXPECT_EQ(model.value, 9);
    EXPECT_TRUE(Notifications().empty());
    // Two, because Log().clear() leaves the first flush in the painter log.
    EXPECT_EQ(Flushes(), 2u);
    // No source: nothing to poll.
    model.source = nullptr;
    EXPECT_EQ(Send(UiMsg_Update, 0, 0, 0), 0);
}

TEST_F(ParamModelTest, TextModelPollsSetsAndCopiesWithinItsBuffers)
{
    Make(0x1203);
    char buffer[8] = {};
    EXPECT_EQ(Send(UiMsg_Set, UiProp_TextBuffer, 0, W(buffer)), 0) << "a buffer comes with its size";
    ASSERT_EQ(Send(UiMsg_Set, UiProp_TextBuffer, sizeof buffer, W(buffer)), 1);
    model.source = Source;
    g_sourceText = "Kick drum left";
    // For a text the poll answers 0 even when the text has changed. A change shows only in the
    // buffer and, on a loud poll, in the notification and the flush.
    EXPECT_EQ(Send(UiMsg_Update, 1, 0, 0), 0);
    EXPECT_STREQ(buffer, "Kick dr");
    EXPECT_TRUE(Notifications().empty());
    // A loud poll notifies only a text that changed (as the model keeps it, cut to its buffer).
    EXPECT_EQ(Send(UiMsg_Update, 0, 0, 0), 0);
    EXPECT_TRUE(Notifications().empty());
    EXPECT_EQ(Flushes(), 0u);
    g_sourceText = "Kick drum right";
    // Both texts are cut to "Kick dr", seven letters and the terminator, before they are compared.
    EXPECT_EQ(Send(UiMsg_Update, 0, 0, 0), 0);
    EXPECT_TRUE(Notifications().empty()) << "the first seven letters are the same";
    g_sourceText = "Hi-hat";
    EXPECT_EQ(Send(UiMsg_Update, 0, 0, 0), 0);
    EXPECT_STREQ(buffer, "Hi-hat");
    EXPECT_EQ(Notifications().size(), 1u);
    EXPECT_EQ(Flushes(), 1u);
    // Set 672 copies what fits and notifies without a change test.
    Log().clear();
    EXPECT_EQ(Send(UiMsg_Set, UiProp_Text, 0, W("Snare top mic")), 1);
    EXPECT_EQ(Send(UiMsg_Set, UiProp_Text, 0, W("Snare top mic")), 1);
    EXPECT_STREQ(buffer, "Snare t");
    EXPECT_EQ(Notifications().size(), 2u);
    // Get 672 is bounded by the size in b.
    char small[5];
    // Filled with x so that a missing terminator would show in the comparison.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(Send(UiMsg_Get, UiProp_Text, sizeof small, W(small)), 1);
    EXPECT_STREQ(small, "Snar");
    char* pointer = nullptr;
    // Hands out the caller's own buffer, not a copy, so that buffer must live as long as the model
    // uses it.
    EXPECT_EQ(Send(UiMsg_Get, UiProp_TextBuffer, 0, W(&pointer)), 1);
    EXPECT_EQ(pointer, buffer);
}

TEST_F(ParamModelTest, DescriptorTableSelection)
{
    model.id = 0x77;
    // b = 0: the first row, the id unchanged.
    EXPECT_EQ(Send(UiMsg_Set, UiProp_Descriptors, 0, W(kTable)), 1);
    EXPECT_EQ(model.descriptor, &kTable[0]);
    EXPECT_EQ(model.id, 0x77);
    // The row's id and the model's id are separate: choosing the first row leaves 0x77 in the
    // model while the row reports 0x2001.
    EXPECT_EQ(Send(UiMsg_Get, UiProp_RowId, 0, 0), 0x2001);
    EXPECT_EQ(Send(UiMsg_Set, UiProp_Descriptors, 0x3001, W(kTable)), 1);
    EXPECT_EQ(model.id, 0x3001);
    EXPECT_EQ(Send(UiMsg_Get, UiProp_Min, 0, 0), -48);
    EXPECT_EQ(Send(UiMsg_Get, UiProp_Max, 0, 0), 48);
    EXPECT_EQ(Send(UiMsg_Get, UiProp_LockClass, 0, 0), 2);
    // Unknown id or no table: refused, model as it was.
    EXPECT_EQ(Send(UiMsg_Set, UiProp_Descriptors, 0x5555, W(kTable)), 0);
    EXPECT_EQ(Send(UiMsg_Set, UiProp_Descriptors, 0x2001, 0), 0);
    EXPECT_EQ(model.descriptor, &kTable[2]);
    EXPECT_EQ(model.id, 0x3001);
    Send(UiMsg_Set, UiProp_Descriptors, 0x2002, W(kTable));
    EXPECT_EQ(Send(UiMsg_Get, UiProp_Offset, 0, 0), -720);
}

TEST_F(ParamModelTest, ValueAsDoubleReadsTheTableWithinItsLength)
{
    Make(0x3002, 3);
    double v = 0;
    EXPECT_EQ(Send(UiMsg_Get, UiProp_ValueDouble, 0, W(&v)), 1);
    EXPECT_EQ(v, 40.0);
    Make(0x2001, 7);
    EXPECT_EQ(Send(UiMsg_Get, UiProp_ValueDouble, 0, W(&v)), 1);
    EXPECT_EQ(v, 7.0) << "no table: the value";
    // A value past the end of its table reads as the value, not past the table.
    Make(0x3002, 0);
    // Bypasses the message because setting the value that way would clamp 9 to the row's maximum
    // of 4.
    model.value = 9;
    EXPECT_EQ(Send(UiMsg_Get, UiProp_ValueDouble, 0, W(&v)), 1);
    EXPECT_EQ(v, 9.0);
}

TEST_F(ParamModelTest, AttachTakesIdSourceAndClampsTheReadValue)
{
    ASSERT_EQ(Send(UiMsg_Set, UiProp_Descriptors, 0x2001, W(kTable)), 1);
    g_sourceValue = 500;
    // The id 0x2041 has no row of its own. The model keeps the row chosen before, 0x2001, so the
    // 500 it reads is clamped to 63.
    EXPECT_EQ(Send(UiMsg_Build, 0x2041, 0, W(reinterpret_cast<void*>(Source))), 1);
    EXPECT_EQ(model.id, 0x2041);
    EXPECT_EQ(model.source, Source);
    EXPECT_EQ(model.value, 63);
    EXPECT_EQ(g_sourceReads, 1);
    // Binding lookup by id.
    ParamModel* found = nullptr;
    // Writes the model's address through c only if the id asked for is its own; otherwise the
    // answer is 0.
    EXPECT_EQ(Send(UiMsg_Get, UiProp_Binding, 0x2041, W(&found)), 1);
    EXPECT_EQ(found, &model);
    EXPECT_EQ(Send(UiMsg_Get, UiProp_Binding, 0x2040, W(&found)), 0);
}

TEST_F(ParamModelTest, ModelWithoutDescriptorIsSafe)
{
    // Without a row there are no bounds and no lock class, so the value goes in unchanged, and
    // reading the maximum gives 0.
    EXPECT_EQ(Send(UiMsg_Set, UiProp_Value, 5, 0), 5);
    EXPECT_EQ(Send(UiMsg_Get, UiProp_Max, 0, 0), 0);
    double v = 0;
    EXPECT_EQ(Send(UiMsg_Get, UiProp_ValueDouble, 0, W(&v)), 1);
    EXPECT_EQ(v, 5.0);
}

TEST_F(ParamModelTest, ModelChangeReachesHubListeners)
{
    Make(0x2002, 0);
    // Replaces the probe that Make() installed. The hub swaps the first two words on the way, so
    // the field sees kUiNotifyChange before the id.
    Send(UiMsg_Set, UiProp_NotifyTarget, 0, W(&ParamNotifyHub.head));
    Probe field;
    Probe_Init(&field);
    UiObject_Send(&ParamNotifyHub.head, UiMsg_Subscribe, 0x2002, 0, W(&field.head));
    Send(UiMsg_Adjust, UiProp_Value, 5, 0);
    EXPECT_EQ(Log(), (std::vector<Call>{{&field.head, UiMsg_Notify, kUiNotifyChange, 0x2002, W(&model)}}));
}

}  // namespace
