// The object model's message numbers and property numbers: every code a procedure of the front
// panel takes, named once here. The header is at the bottom of the panel layer, so that the
// drawing base (rectangles answer the rectangle properties) uses the same names.
#pragma once

#include <cstdint>

// ---- Message numbers --------------------------------------------------------------------------
// What the three words of each message carry, as procedure(object, msg, a, b, c). A word not named
// is 0. "pointer" words travel as intptr_t (Ui_Word / Ui_Ptr in widgets/WidgetSupport.h).
//
//  msg            a                          b                           c
//  Key            key code                   -                           -
//  Encoder        encoder code               steps (signed)              -
//  Get            property (UiProp_*)        scalar argument or size     pointer to the answer/buffer
//  Set            property                   the value                   pointer value (style, rect..)
//  Adjust         property                   signed delta                -
//  Activate       page-specific              page-specific               a pointer the page names, or 0
//  Notify         model -> hub: id           kUiNotifyChange             the source model
//                 hub -> listener: the kind  id                          the source model
//                 meters: -                  the sample                  -
//  Update         models: 1 = poll now       links: the channel          clip rectangle (painter)
//                 pages, lists: the channel  -                           -
//                 or notification code
//  Paint          0 = whole, or a PaintReq   focus look / colour         widget, rectangle or owner
//  PaintFocus     as Paint                   as Paint                    as Paint
//  Flush          -                          -                           -
//  Subscribe      id (-1 = every id)         -                           the listener
//  Append         -                          -                           the child
//  RemoveFirst    -                          -                           the listener (hubs)
//  ReplaceId      old id                     new id                      -
//  Rebind         old id                     new id                      the listener moved
//  MoveRows       id                         -                           the new listener
//  Clear          -                          fill colour (painter)       -
//  Restore        -                          -                           -
//  InsertFirst    -                          -                           the child
//  InsertAt       index, or UiProp_Char      -, or the text position     the child, or the character
//  Remove         index, UiProp_Char or      position, or a delta        -
//                 UiProp_Modal
//  Exchange       index                      index                       -
//  MoveToEnd      index                      -                           -
//  SendToChild    child index                -                           the UiMessage to pass on
//  BroadcastLevel 0                          to every child as given     to every child as given
//  BroadcastTree  to every object below and after the receiver, as given (one walk at a time)
//  Toggle         property (UiProp_Value)    -                           -
//  Ok/Cancel/Done page-specific (Done from a box: UiProp_Modal)          -
//  Copy/Paste/    EQ section (kSection*)     channel                     the object that asked
//  Reset          (0 from the Utility page's copy and the editors' reset)
//  Action         -                          -                           -
//  Layout         kLayout* or a property     row height or the value     -
//  Build          id (models, entries)       -                           the object built for
inline constexpr int UiMsg_Key = 2;
inline constexpr int UiMsg_Encoder = 3;
inline constexpr int UiMsg_Get = 4;
inline constexpr int UiMsg_Set = 5;
inline constexpr int UiMsg_Adjust = 6;
inline constexpr int UiMsg_Activate = 7;
inline constexpr int UiMsg_Notify = 8;
inline constexpr int UiMsg_Update = 9;
inline constexpr int UiMsg_Paint = 10;
inline constexpr int UiMsg_PaintFocus = 11;
inline constexpr int UiMsg_Flush = 12;
inline constexpr int UiMsg_Subscribe = 13;
inline constexpr int UiMsg_Append = 14;
inline constexpr int UiMsg_RemoveFirst = 15;
inline constexpr int UiMsg_ReplaceId = 16;
inline constexpr int UiMsg_Rebind = 17;
inline constexpr int UiMsg_MoveRows = 18;
inline constexpr int UiMsg_Clear = 19;
inline constexpr int UiMsg_Restore = 20;
inline constexpr int UiMsg_InsertFirst = 21;
inline constexpr int UiMsg_InsertAt = 24;
inline constexpr int UiMsg_Remove = 25;
// Lists also take 26 (exchange children a and b) and 27 (move child a to the end); nothing in
// the framework sends them.
inline constexpr int UiMsg_Exchange = 26;
inline constexpr int UiMsg_MoveToEnd = 27;
inline constexpr int UiMsg_SendToChild = 28;
inline constexpr int UiMsg_BroadcastLevel = 32;
inline constexpr int UiMsg_BroadcastTree = 33;
inline constexpr int UiMsg_Toggle = 35;
inline constexpr int UiMsg_Ok = 36;
inline constexpr int UiMsg_Cancel = 37;
inline constexpr int UiMsg_Done = 38;
inline constexpr int UiMsg_Copy = 39;
inline constexpr int UiMsg_Paste = 40;
inline constexpr int UiMsg_Reset = 41;
inline constexpr int UiMsg_Action = 42;
inline constexpr int UiMsg_Layout = 43;
inline constexpr int UiMsg_Build = 44;

// A listener of a notify hub receives (8, kUiNotifyChange, id, source model).
inline constexpr intptr_t kUiNotifyChange = 1001;
// The hub's "every listener" id.
inline constexpr intptr_t kUiNotifyAll = -1;

// ---- Property numbers -------------------------------------------------------------------------
inline constexpr int UiProp_Proc = 2;
inline constexpr int UiProp_Tag = 3;
inline constexpr int UiProp_Next = 4;
inline constexpr int UiProp_FirstChild = 5;
inline constexpr int UiProp_Data = 6;
inline constexpr int UiProp_BaseProc = 11;
inline constexpr int UiProp_Owner = 12;
inline constexpr int UiProp_Id = 13;
// The device list: get row b's IPv4 address as dotted text into c (16 bytes).
inline constexpr int UiProp_AddressText = 14;
inline constexpr int UiProp_Tree = 15;
// The device list: get the row of the unit named by the text at c, or -1.
inline constexpr int UiProp_RowOfName = 17;
inline constexpr int UiProp_ChildIndex = 18;
inline constexpr int UiProp_FirstItem = 19;
inline constexpr int UiProp_SelectNext = 20;
inline constexpr int UiProp_SelectPrevious = 21;
inline constexpr int UiProp_ChildCount = 22;
inline constexpr int UiProp_Level = 23;
inline constexpr int UiProp_Expanded = 24;
inline constexpr int UiProp_Record = 25;
inline constexpr int UiProp_Binding = 26;
inline constexpr int UiProp_Descriptors = 28;
inline constexpr int UiProp_Value = 29;
inline constexpr int UiProp_Min = 31;
inline constexpr int UiProp_Max = 32;
inline constexpr int UiProp_Offset = 34;
inline constexpr int UiProp_LockClass = 35;
inline constexpr int UiProp_FrameObject = 36;
inline constexpr int UiProp_Style = 37;
inline constexpr int UiProp_Layout = 38;
inline constexpr int UiProp_RowId = 39;
inline constexpr int UiProp_Margins = 40;
inline constexpr int UiProp_MarginX = 41;
inline constexpr int UiProp_MarginY = 42;
inline constexpr int UiProp_ColourA = 43;
inline constexpr int UiProp_ColourB = 45;
inline constexpr int UiProp_BackColour = 46;
inline constexpr int UiProp_FocusColour = 47;
inline constexpr int UiProp_Font = 48;
inline constexpr int UiProp_TextAttr = 49;
inline constexpr int UiProp_TextColour = 50;
inline constexpr int UiProp_PlaceRect = 52;
inline constexpr int UiProp_Rect = 53;
inline constexpr int UiProp_X = 57;
inline constexpr int UiProp_Y = 58;
inline constexpr int UiProp_Width = 59;
inline constexpr int UiProp_Height = 60;
inline constexpr int UiProp_Left = 61;
inline constexpr int UiProp_Top = 62;
inline constexpr int UiProp_Image = 63;
inline constexpr int UiProp_Align = 65;
inline constexpr int UiProp_Orientation = 69;
inline constexpr int UiProp_Hidden = 72;
inline constexpr int UiProp_NoFocus = 73;
inline constexpr int UiProp_Focus = 74;
inline constexpr int UiProp_TakeFocus = 75;
inline constexpr int UiProp_FocusRow = 76;
inline constexpr int UiProp_FocusColumn = 77;
inline constexpr int UiProp_Background = 80;
inline constexpr int UiProp_FrameKind = 82;
inline constexpr int UiProp_Averaging = 85;
inline constexpr int UiProp_HoldCounter = 86;
inline constexpr int UiProp_FallStep = 87;
inline constexpr int UiProp_Direction = 88;
inline constexpr int UiProp_Scale = 90;
inline constexpr int UiProp_MapProc = 91;
inline constexpr int UiProp_Modal = 98;
inline constexpr int UiProp_BoxWord = 99;
inline constexpr int UiProp_NotifyTarget = 100;
inline constexpr int UiProp_Char = 103;
inline constexpr int UiProp_TextWidth = 104;
// Get: the rectangle of a box's "Press OK" button into c while the box shows a notice that waits
// for OK (answer 1); 0 when it shows none.
inline constexpr int UiProp_PressOkRect = 106;
inline constexpr int UiProp_TextLength = 107;
inline constexpr int UiProp_Channel = 108;
inline constexpr int UiProp_Current = 521;
inline constexpr int UiProp_ValueDouble = 583;
inline constexpr int UiProp_Hold = 600;
inline constexpr int UiProp_HeldValue = 601;
inline constexpr int UiProp_PaintCode = 641;
inline constexpr int UiProp_BorderColour = 644;
inline constexpr int UiProp_TextPtr = 670;
inline constexpr int UiProp_Text = 672;
inline constexpr int UiProp_TextBuffer = 673;
inline constexpr int UiProp_EnteredText = 674;
inline constexpr int UiProp_Cursor = 774;
inline constexpr int UiProp_MaxLength = 775;
inline constexpr int UiProp_RowWidget = 830;
inline constexpr int UiProp_Encoder2 = 901;
inline constexpr int UiProp_Encoder3 = 902;
inline constexpr int UiProp_Encoder4 = 903;
// The lock key panel's mode (LockKeyMode_*).
inline constexpr int UiProp_LockKeyMode = 70;
// A page answers the channel it edits to this get: the current channel, unless the page (the
// Local view's, the Group page) edits another.
inline constexpr int UiProp_PageChannel = 0x7000;
inline constexpr int UiProp_CurrentChannelStep = 0x1000;

// Type qualifier of a parameter read or write that carries a text instead of a number.
inline constexpr intptr_t UiParamType_String = 105;
