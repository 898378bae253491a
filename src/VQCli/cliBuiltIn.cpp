/*
 * Defines the console's own tools and the table that installs them. Showing and changing values
 * share one path: a word from the command line becomes a Target, the Target is read through its
 * accessor or its memory, and the value is then formatted or altered and written back. The same
 * Target can stand for an installed variable or a raw address, so set and get need no separate
 * code for the two. Argument mistakes found after the target is opened are printed here and
 * answered with NO_ERROR. The splash, exit and reset tools call the application's hooks when these
 * are set.
 */
#include "VQCli/cliBuiltIn.h"

#include "VQCli/cli.h"
#include "VQKernel/VQDebug.h"
#include "platform/ProcessMemory.h"
#include "platform/Process.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Must stay a string literal, because the usage texts are built by joining adjacent literals at
// compile time. It is undefined again after the last descriptor.
#define LE "\n\r"

// Cli_ToolDescriptor is not constexpr, so these lists are filled while the program's static
// objects are initialised. CliBuiltIn_Install must not run before that. With no pattern given, the
// function has to take argc and argv.
const CliToolDescriptor kEnv = Cli_ToolDescriptor(
    {.name = "env",
     .function = CliFunction(&CliBuiltIn_Env),
     .help = "built-in",
     .usage = "env: (Built-In)" LE "use: env [<variablename>]" LE CLI_DASHES LE
              "This is a very simple command, which displays " LE "all the environment variables, and their values"});

// Without a pattern the words arrive unchecked, so CliBuiltIn_Set counts and parses them itself.
// This lets one tool accept forms of different lengths, such as "set x 5" and "set x bit 2 on".
const CliToolDescriptor kSet = Cli_ToolDescriptor(
    {.name = "set",
     .function = CliFunction(&CliBuiltIn_Set),
     .help = "built-in",
     .usage =
         "set: (Built-In)" LE "use: " LE "Simple Method:" LE
         "    set <variablename|address[:<sizeinbytes>]> <integer>" LE " example:" LE "    set FPGARegister1 0x81" LE
         "    set 0xFF00FF00    0x81 (assumed as 32 bits.)" LE "    set 0xFF00FF00:4" LE "OR'd Method:" LE
         "    set <variablename|address[:<sizeinbytes>]> <or> <integer>" LE
         " This method does a common OR operation. Using this command" LE " same as doing in C:  'var1 |= var2'" LE
         " example:" LE "    set FPGARegister1 or 0x80" LE "    set 0xFF00FF00:4 or 0x0000FF8F" LE
         "Direct Bit Access:" LE "    set <variablename|address[:<sizeinbytes>]> bit <integer> <on|off>" LE
         " example:" LE "    set FPGARegister1 bit 2 on"});

const CliToolDescriptor kGet = Cli_ToolDescriptor(
    {.name = "get",
     .function = CliFunction(&CliBuiltIn_Get),
     .help = "built-in",
     .usage = "get: (Built-In)" LE "use: " LE "Simple Method:" LE
              "    get <variablename|address[:<sizeinbytes>]> [hex|binary|decimal|boolean]" LE " example:" LE
              "    get FPGARegister1 hex" LE "    get FPGARegister1 binary" LE "Direct Bit Access:" LE
              "    get <variablename|address[:<sizeinbytes>]> bit <integer>" LE " example:" LE
              "    get FPGARegister1 bit 2"});

// The three pattern letters match the three uintptr_t parameters of CliBuiltIn_Dump; a change to
// one needs the same change to the other.
const CliToolDescriptor kDump = Cli_ToolDescriptor(
    {.name = "dump",
     .function = CliFunction(&CliBuiltIn_Dump),
     .pattern = "aki",
     .constants = "1=1,2=2,4=4",
     .help = "built-in",
     .usage = "dump: (Built-In)" LE "use: dump <address> <unitsize 1,2,4> <unitcount>" LE CLI_DASHES LE
              "display raw memory in a formatted fashion"});

const CliToolDescriptor kSplash =
    Cli_ToolDescriptor({.name = "splash",
                        .function = CliFunction(&CliBuiltIn_Splash),
                        .pattern = "",
                        .help = "built-in",
                        .usage = "splash: (Built-In)" LE "use: splash" LE CLI_DASHES LE "display startup screen"});

const CliToolDescriptor kExit =
    Cli_ToolDescriptor({.name = "exit",
                        .function = CliFunction(&CliBuiltIn_Exit),
                        .pattern = "",
                        .constants = "",
                        .help = "built-in",
                        .usage = "exit: " LE "use: exit" LE CLI_DASHES LE "exit the application"});

const CliToolDescriptor kReset =
    Cli_ToolDescriptor({.name = "reset",
                        .function = CliFunction(&CliBuiltIn_Reset),
                        .pattern = "",
                        .help = "built-in",
                        .usage = "reset: (Built-In)" LE "use: reset" LE CLI_DASHES LE "resets device if implemented"});

#undef LE

// CliBuiltIn_Install passes on just this table, so a descriptor defined above has no effect on the
// console until its data() is added here.
const CliDescriptor* const kBuiltIns[] = {kEnv.data(),    kSet.data(),  kGet.data(),  kDump.data(),
                                          kSplash.data(), kExit.data(), kReset.data()};

// The thing that set and get work on: a variable (through its accessor or its address) or a
// raw address with a width.
struct Target {
    // Null for a raw address. For a variable, its name and constants are looked up through this
    // pointer.
    const CliDescriptor* variable = nullptr;
    // When set, it is used for both reading and writing, and the address is ignored.
    CliAccessor accessor = nullptr;
    uintptr_t address = 0;
    // Kept apart from the address so that a variable declared at address 0 differs from one that
    // declares no address.
    bool hasAddress = false;
    // In bits. A raw address without a size keeps the 32; a size outside 1 to 8 bytes gives 0.
    uint32_t width = 32;
    uintptr_t display = CLI_DISPLAY_DECIMAL;
};

// Failed means that an accessor refused and its code is to be passed on. NoMemory means that there
// was no address, or that the memory read did not succeed, and the caller has to choose the error.
enum class Access { Ok, Failed, NoMemory };

// Gives the fallback for any failure of KeyValue_Get, even if the call had changed the local
// value.
uintptr_t DescriptorValue(const CliDescriptor* d, uintptr_t key, uintptr_t fallback)
{
    uintptr_t value = fallback;
    return KeyValue_Get(d, key, &value) == NO_ERROR ? value : fallback;
}

// Reads the memory word of the target's width; widths other than 8, 16 and 32 read nothing.
bool ReadWord(uintptr_t address, uint32_t width, uint32_t* value)
{
    *value = 0;
    // The 8 and 16 bit cases read into a variable of exactly that size and then widen it, so
    // neighbouring bytes are not touched and the upper bits are zero: a byte 0xFF gives 255, not
    // -1.
    switch (width) {
    case 8: {
        uint8_t v = 0;
        if (!plat::ProcessMemory_Read(address, &v, sizeof v)) {
            return false;
        }
        *value = v;
        return true;
    }
    case 16: {
        uint16_t v = 0;
        if (!plat::ProcessMemory_Read(address, &v, sizeof v)) {
            return false;
        }
        *value = v;
        return true;
    }
    case 32: return plat::ProcessMemory_Read(address, value, sizeof *value);
    default: return true;
    }
}

bool WriteWord(uintptr_t address, uint32_t width, uint32_t value)
{
    // The value is cut to the width before writing, so 0x1FF written to an 8 bit target stores
    // 0xFF and leaves the next byte alone.
    switch (width) {
    case 8: {
        const auto v = static_cast<uint8_t>(value);
        return plat::ProcessMemory_Write(address, &v, sizeof v);
    }
    case 16: {
        const auto v = static_cast<uint16_t>(value);
        return plat::ProcessMemory_Write(address, &v, sizeof v);
    }
    case 32: return plat::ProcessMemory_Write(address, &value, sizeof value);
    default: return true;
    }
}

// A variable's descriptor as the target of a read or a write.
Target VariableTarget(const CliDescriptor* variable)
{
    Target target;
    target.variable = variable;
    target.accessor = reinterpret_cast<CliAccessor>(DescriptorValue(variable, CLI_KEY_FUNCTION, 0));
    // Tested by presence rather than by value, since the fallback 0 used for the address could
    // also be a declared address.
    target.hasAddress = KeyValue_Has(variable, CLI_KEY_ADDRESS) == NO_ERROR;
    target.address = DescriptorValue(variable, CLI_KEY_ADDRESS, 0);
    target.width = static_cast<uint32_t>(DescriptorValue(variable, CLI_KEY_WIDTH, 32));
    target.display = DescriptorValue(variable, CLI_KEY_DISPLAY, CLI_DISPLAY_DECIMAL);
    return target;
}

// Fills the target from the word. 0, or the error code (already reported).
uint32_t ResolveTarget(const char* word, Target* target)
{
    // The prefix decides, and it is case-sensitive: a word starting with "0X" is looked up as a
    // name instead.
    if (std::strncmp(word, "0x", 2) == 0) {
        const char* colon = std::strchr(word, ':');
        // The hex digits end at the colon. For "0xFF00FF00:4" the length is 10, prefix included,
        // and the size 4 becomes a width of 32 bits.
        const size_t hexLength = colon != nullptr ? static_cast<size_t>(colon - word) : std::strlen(word);
        target->address = Cli_ParseHex(word, hexLength);
        target->hasAddress = true;
        target->display = CLI_DISPLAY_HEX;
        if (colon != nullptr) {
            const intptr_t size = Cli_ParseDec(colon + 1, std::strlen(colon + 1));
            // Sizes past a machine word name no width this tool can show.
            target->width = (size > 0 && size <= 8) ? static_cast<uint32_t>(size) * 8 : 0;
        }
        return NO_ERROR;
    }
    std::string_view group;
    std::string_view name;
    Cli_SplitName(word, &group, &name);
    // A tool is found before a variable, so a variable that shares its name with a tool of the
    // group asked for cannot be reached here; the word then ends in E_CLI_BADDESCRIPTORTYPE.
    const CliDescriptor* found = Cli_FindDescriptor(group, name);
    if (found == nullptr) {
        DEBUG_REPORT(E_CLI_BADDESCRIPTORNAME);
        return E_CLI_BADDESCRIPTORNAME;
    }
    if (DescriptorValue(found, CLI_KEY_TYPE, 0) != CLI_TYPE_VARIABLE) {
        DEBUG_REPORT(E_CLI_BADDESCRIPTORTYPE);
        return E_CLI_BADDESCRIPTORTYPE;
    }
    *target = VariableTarget(found);
    return NO_ERROR;
}

// Reads the target's current value. accessorResult receives an accessor's failure code.
Access ReadTarget(const Target& target, uint32_t* value, uint32_t* accessorResult)
{
    *value = 0;
    *accessorResult = NO_ERROR;
    // The accessor comes first even if the variable also declares an address. A get has no old
    // value, so 0 is passed for it.
    if (target.accessor != nullptr) {
        *accessorResult = target.accessor(CLI_ACCESS_GET, Cli_DescriptorText(target.variable, CLI_KEY_NAME), 0, value);
        return *accessorResult == NO_ERROR ? Access::Ok : Access::Failed;
    }
    if (!target.hasAddress) {
        return Access::NoMemory;
    }
    return ReadWord(target.address, target.width, value) ? Access::Ok : Access::NoMemory;
}

// Returns the text with its leading "= ", ready to follow a name. The width sets the number of
// digits for hex and binary; decimal and boolean ignore it.
std::string FormatValue(uintptr_t display, uint32_t width, uint32_t value)
{
    char text[96];
    switch (display) {
    case CLI_DISPLAY_HEX:
        // The digit counts are minimums and cut nothing off: an accessor's 0x1FF with width 8
        // prints as "= 0x1FF".
        switch (width) {
        case 8: std::snprintf(text, sizeof text, "= 0x%02X", value); break;
        case 16: std::snprintf(text, sizeof text, "= 0x%04X", value); break;
        case 24: std::snprintf(text, sizeof text, "= 0x%06X", value); break;
        default: std::snprintf(text, sizeof text, "= 0x%08X", value); break;
        }
        return text;
    case CLI_DISPLAY_BOOLEAN: return value != 0 ? "= true" : "= false";
    case CLI_DISPLAY_BINARY: {
        std::string bits = "= ";
        const uint32_t shown = width < 64 ? width : 64;
        // Runs from the highest bit down, so value 5 at width 8 gives "= 00000101". The value has
        // 32 bits, and the i - 1 < 32 test must stay before the shift, since shifting by 32 or
        // more is undefined; a 64 bit width therefore starts with 32 zeros.
        for (uint32_t i = shown; i > 0; --i) {
            bits += (i - 1 < 32 && ((value >> (i - 1)) & 1u) != 0) ? '1' : '0';
        }
        return bits;
    }
    // Shown as signed: 0xFFFFFFFF prints as -1.
    default: std::snprintf(text, sizeof text, "= %d", static_cast<int32_t>(value)); return text;
    }
}

// Leaves *value unchanged when it returns false, so another lookup can follow.
bool IsNumber(const char* word, uintptr_t* value)
{
    const size_t length = std::strlen(word);
    const int kind = Cli_NumberKind(word, length);
    if (kind == 2) {
        *value = Cli_ParseHex(word, length);
        return true;
    }
    // The length test refuses an empty word whatever kind Cli_NumberKind reports for it.
    if (kind == 1 && length > 0) {
        *value = static_cast<uintptr_t>(Cli_ParseDec(word, length));
        return true;
    }
    return false;
}

// A number wins over a constant spelled the same. A null word is refused, which lets callers pass
// on an argument that was not typed.
bool NumberOrConstant(const Target& target, const char* word, uintptr_t* value)
{
    if (word == nullptr) {
        return false;
    }
    return IsNumber(word, value) || Cli_LookupConstant(target.variable, word, value) == NO_ERROR;
}

// Bits beyond the 32-bit value cannot be addressed, whatever the width says.
uint32_t BitLimit(uint32_t width) { return width < 32 ? width : 32; }

void PrintNotANumber(const char* tool, int argument)
{
    Trace_Printf("%s ERROR: argument #%d must be a number.\n\r", tool, argument);
}

// The bit the word names (1 up to the target's width) for set's and get's "bit"; false, with the
// tool's error printed, for any other word.
bool BitOf(const Target& target, const char* word, const char* tool, int argument, uintptr_t* number)
{
    if (!NumberOrConstant(target, word, number)) {
        PrintNotANumber(tool, argument);
        return false;
    }
    // Bits count from 1, so both ends are checked: 0 would make the callers' shift by number - 1
    // wrap, and more than 32 would shift past the value. With width 0 the limit is 0 and every bit
    // is refused.
    if (*number < 1 || *number > BitLimit(target.width)) {
        Trace_Printf("%s ERROR: the bit value was out of range.\n\r", tool);
        return false;
    }
    return true;
}

void PrintUnreadable(const char* tool, uintptr_t address)
{
    // Eight digits are the minimum; a longer address prints in full. The cast makes the argument
    // match %llX on every pointer size.
    Trace_Printf("%s ERROR: the address 0x%08llX can not be read.\n\r", tool, static_cast<unsigned long long>(address));
}

// Set and get open alike: the word count, the variable or address named, and a first read of
// it. NO_ERROR lets the tool go on with *value; anything else is what the tool returns.
uint32_t OpenTarget(int argc, char** argv, int fewest, int most, const char* tool, Target* target, uint32_t* value)
{
    // The counts include the tool's own name, so a minimum of 3 means tool, target and one more
    // word. This check must come before argv[1] is used.
    if (argc < fewest) {
        DEBUG_REPORT(E_CLI_TOOFEWARGUMENTS);
        return E_CLI_TOOFEWARGUMENTS;
    }
    if (argc > most) {
        DEBUG_REPORT(E_CLI_TOOMANYARGUMENTS);
        return E_CLI_TOOMANYARGUMENTS;
    }
    const uint32_t resolved = ResolveTarget(argv[1], target);
    if (resolved != NO_ERROR) {
        return resolved;
    }
    uint32_t accessorResult = NO_ERROR;
    const Access read = ReadTarget(*target, value, &accessorResult);
    // The accessor's code goes back without a message here, while unreadable memory is reported
    // with its address and turned into E_FAIL.
    if (read == Access::Failed) {
        return accessorResult;
    }
    if (read == Access::NoMemory) {
        PrintUnreadable(tool, target->address);
        return E_FAIL;
    }
    return NO_ERROR;
}

}  // namespace

// One failing descriptor does not undo the others: those that went in stay installed, and the
// caller gets the first error.
uint32_t CliBuiltIn_Install()
{
    const uint32_t result = Cli_InstallDescriptors(kBuiltIns);
    if (result != NO_ERROR) {
        Trace_Printf("%s\n\r", "error installing built-in cli tools");
    }
    return result;
}

uint32_t CliBuiltIn_Env(int, char**)
{
    Trace_Printf("%s\n\r", "Environment Variables:");
    Trace_Printf("%s\n\r", CLI_DASHES);
    // The lambda captures nothing because it has to convert to a plain function pointer. Variables
    // with accessors are read from inside the visit, so those accessors run while the entry is
    // locked.
    Cli_ForEachDescriptor(
        CliList::Variables,
        [](const CliDescriptor* descriptor, void*) {
            const Target target = VariableTarget(descriptor);
            const char* name = Cli_DescriptorText(descriptor, CLI_KEY_NAME);
            const size_t length = std::strlen(name);
            // Lines the values up in column 20: a name of 4 characters gets 16 blanks. The
            // comparison keeps the unsigned subtraction from wrapping for names longer than 20.
            const std::string pad(length < 20 ? 20 - length : 0, ' ');
            uint32_t value = 0;
            uint32_t accessorResult = NO_ERROR;
            if (ReadTarget(target, &value, &accessorResult) != Access::Ok) {
                Trace_Printf("%s%s= N/A\n\r", name, pad.c_str());
                // Returning true moves on to the next variable, so one that cannot be read does
                // not end the listing.
                return true;
            }
            Trace_Printf("%s%s%s", name, pad.c_str(), FormatValue(target.display, target.width, value).c_str());
            Cli_PrintBitFields(value, Cli_DescriptorText(descriptor, CLI_KEY_BITFIELDS));
            Trace_Printf(" \n\r");
            return true;
        },
        nullptr);
    return NO_ERROR;
}

uint32_t CliBuiltIn_Set(int argc, char** argv)
{
    Target target;
    uint32_t current = 0;
    // The present value is read for every form, even a plain assignment: "bit" and "or" build on
    // it and an accessor receives it as the old value. A target that fails to read is therefore
    // not written.
    const uint32_t opened = OpenTarget(argc, argv, 3, 5, "SET", &target, &current);
    if (opened != NO_ERROR) {
        return opened;
    }
    const char* operation = argv[2];
    const char* word4 = argc > 3 ? argv[3] : nullptr;
    uint32_t next = 0;
    uintptr_t number = 0;
    // The words "bit" and "or" are tested before any constant, so a constant with either name
    // cannot be assigned in the plain form.
    if (std::strcmp(operation, "bit") == 0) {
        if (!BitOf(target, word4, "SET", 4, &number)) {
            // The message has been printed already; NO_ERROR keeps the interpreter from printing
            // an error code as well.
            return NO_ERROR;
        }
        // A missing state becomes the empty text, which matches neither word and so leads to the
        // message below.
        const char* state = argc > 4 ? argv[4] : "";
        // Bit 2 gives the mask 0x2: with a current value of 0x81, "on" makes 0x83, and "off"
        // leaves 0x81.
        const uint32_t bit = 1u << (number - 1);
        if (std::strcmp(state, "on") == 0) {
            next = current | bit;
        } else if (std::strcmp(state, "off") == 0) {
            next = current & ~bit;
        } else {
            Trace_Printf("%s\n\r", "SET ERROR: Argument #5 must be either 'on'|'off'.");
            return NO_ERROR;
        }
    } else if (std::strcmp(operation, "or") == 0) {
        if (!NumberOrConstant(target, word4, &number)) {
            PrintNotANumber("SET", 4);
            return NO_ERROR;
        }
        next = current | static_cast<uint32_t>(number);
    } else {
        // Here a constant is tried before a number, the reverse of NumberOrConstant, so a constant
        // whose name looks like a number takes effect in this form.
        if (Cli_LookupConstant(target.variable, operation, &number) != NO_ERROR && !IsNumber(operation, &number)) {
            PrintNotANumber("SET", 4);
            return NO_ERROR;
        }
        // Only the low 32 bits are kept, as values are 32 bits wide throughout.
        next = static_cast<uint32_t>(number);
    }
    // The accessor gets the value before the change and a pointer to a local copy of the new one;
    // its result becomes the tool's result.
    if (target.accessor != nullptr) {
        uint32_t value = next;
        return target.accessor(CLI_ACCESS_SET, Cli_DescriptorText(target.variable, CLI_KEY_NAME), current, &value);
    }
    if (!WriteWord(target.address, target.width, next)) {
        Trace_Printf("SET ERROR: the address 0x%08llX can not be written.\n\r",
                     static_cast<unsigned long long>(target.address));
        return E_FAIL;
    }
    return NO_ERROR;
}

// Opens its target as set does, through OpenTarget; what follows the target is get's own.
uint32_t CliBuiltIn_Get(int argc, char** argv)
{
    Target target;
    uint32_t value = 0;
    const uint32_t opened = OpenTarget(argc, argv, 2, 4, "GET", &target, &value);
    if (opened != NO_ERROR) {
        return opened;
    }
    // Starts from the target's own display, which stays in force when the third word is missing or
    // is none of those below.
    uintptr_t display = target.display;
    if (argc > 2) {
        const char* kind = argv[2];
        if (std::strcmp(kind, "hex") == 0) {
            display = CLI_DISPLAY_HEX;
        } else if (std::strcmp(kind, "binary") == 0) {
            display = CLI_DISPLAY_BINARY;
        } else if (std::strcmp(kind, "decimal") == 0) {
            display = CLI_DISPLAY_DECIMAL;
        } else if (std::strcmp(kind, "boolean") == 0) {
            display = CLI_DISPLAY_BOOLEAN;
        } else if (std::strcmp(kind, "bit") == 0) {
            uintptr_t number = 0;
            if (!BitOf(target, argc > 3 ? argv[3] : nullptr, "GET", 3, &number)) {
                return NO_ERROR;
            }
            display = CLI_DISPLAY_BOOLEAN;
            // Moves the chosen bit to the lowest place: for 0x81, bit 1 gives "= true" and bit 2
            // gives "= false".
            value = (value >> (number - 1)) & 1u;
        }
    }
    Trace_Printf("%s%s\n\r", argv[1], FormatValue(display, target.width, value).c_str());
    return NO_ERROR;
}

uint32_t CliBuiltIn_Dump(uintptr_t address, uintptr_t unitSize, uintptr_t unitCount)
{
    // Checked before the size is used as a divisor. These three sizes also divide 16, so a unit is
    // never split between two lines.
    if (unitSize != 1 && unitSize != 2 && unitSize != 4) {
        return E_BAD_INPUT_PARAMETERS;
    }
    uintptr_t total = 0;
    // On overflow the total becomes the largest multiple of the unit size that fits, so the dump
    // still ends on a whole unit. An ordinary case: size 4 and count 5 give 20 bytes, one line of
    // 16 and one of 4.
    if (__builtin_mul_overflow(unitSize, unitCount, &total)) {
        total = UINTPTR_MAX - (UINTPTR_MAX % unitSize);
    }
    for (uintptr_t offset = 0; offset < total; offset += 16) {
        const uintptr_t lineAddress = address + offset;
        const size_t lineBytes = total - offset < 16 ? static_cast<size_t>(total - offset) : 16;
        unsigned char bytes[16];
        // Each line is read just before it is printed, so the lines before an unreadable address
        // have already been shown.
        if (!plat::ProcessMemory_Read(lineAddress, bytes, lineBytes)) {
            PrintUnreadable("DUMP", lineAddress);
            return E_FAIL;
        }
        std::string units;
        char hex[4];
        // Bytes appear in memory order and are only grouped by unit: on a little-endian machine
        // the 4 byte value 0x12345678 shows as 78563412.
        for (size_t i = 0; i < lineBytes; ++i) {
            std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
            units += hex;
            if ((i + 1) % unitSize == 0) {
                units += ' ';
            }
        }
        Trace_Printf("0x%08llX: %s\n\r", static_cast<unsigned long long>(lineAddress), units.c_str());
        // Stops before offset += 16 could wrap to a small number, which would keep the loop
        // running from the start again.
        if (offset > UINTPTR_MAX - 16) {
            break;
        }
    }
    return NO_ERROR;
}

uint32_t CliBuiltIn_Splash()
{
    const std::string stars(58, '*');
    Trace_Printf("%s\n\r", "");
    Trace_Printf("%s\n\r", stars.c_str());
    Trace_Printf("%s\n\r", "* VQ Command Line Interface System                       *");
    Trace_Printf("%s\n\r", stars.c_str());
    // The hook runs after the banner, and its result becomes the tool's result.
    if (CliAppHook splash = Cli_GetAppHooks().splash) {
        return splash();
    }
    return NO_ERROR;
}

uint32_t CliBuiltIn_Exit()
{
    // Stays NO_ERROR when no stop hook is set, so the process then ends with status 0.
    uint32_t stopped = NO_ERROR;
    if (CliAppHook stop = Cli_GetAppHooks().stop) {
        stopped = stop();
    }
    // Static destructors would run while other threads may still use what they destroy. A stop
    // that failed (unsaved changes lost) ends the process with a failure status.
    plat::Process_Exit(stopped == NO_ERROR ? 0 : 1);
}

uint32_t CliBuiltIn_Reset()
{
    if (CliAppHook reset = Cli_GetAppHooks().reset) {
        reset();
    }
    return E_FAIL;
}
