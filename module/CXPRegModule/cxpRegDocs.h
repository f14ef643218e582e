// Every text of the CXPReg submodule: its documentation, the class's and the methods'.
#pragma once

namespace ZTdocs::cxpReg
{

// The line breaks and indentation inside the literals are part of the text Python shows. Being
// inline, the constants can sit in a header that several source files include.
inline constexpr char kSubmodule[] =
    "\n    **CXPReg**\n    ------------------------\n"
    "    Interface to read and write to the registry space of a CoaXPress camera.\n\n    ";
// Adjacent literals are joined with nothing between them, so the blank before the closing quote
// keeps "a" and "CXP" apart.
inline constexpr char kDevice[] = "\n    Python wrapper class to access and modify registers on a "
                                  "CXP device via a Zentrel frame grabber.\n\n    ";

// The RuntimeError line matches the std::runtime_error that Device::Open throws, which pybind11
// translates.
inline constexpr char kOpen[] = "\n        Opens a board for access with the given Options.\n"
                                "        The board number refers to all model zentrel boards.\n\n"
                                "        :raises ValueError: if the board number is not valid.\n"
                                "        :raises RuntimeError: if the board could not be opened.\n"
                                "        ";
// Doing nothing also covers a board taken over from an acquisition object, since Device::Close
// acts only after its own Open opened the board.
inline constexpr char kClose[] =
    "\n        Close the current board, if any. Do nothing, otherwise.\n\n        ";
// The answer is the flag stored by Device::Open, so it is false before the first Open, even when
// the device was built from an acquisition object with an open board.
inline constexpr char kIsCXP[] =
    "\n        Query whether or not the opened Zentrel board is a CoaXPress device.\n"
    "        The CXP register methods are non-functional, if the Device isn't CoaXPress.\n\n"
    "        :rtype: bool\n"
    "        :return: true - board is CoaXPress,\n"
    "                 false - board is not CoaXPress.\n"
    "        ";

// Each method's text: its summary, an empty line, then its field lines.
#define ZT_LINE(text) "        " text "\n"
// ZT_SUMMARY("A") gives a line break, the indented A, its line break and one more, which is the
// empty line. The argument may itself be several adjacent literals.
#define ZT_SUMMARY(text) "\n" ZT_LINE(text) "\n"
// These pieces are macros because only string literals can be joined by adjacency; constexpr
// arrays cannot. This one reaches all eight register method texts through the four tails.
#define ZT_RAISE_NOT_CXP ZT_LINE(":raises ValueError: if the board is not a CXP device.")
// Closes each tail, so the RuntimeError lines follow the ValueError ones.
#define ZT_RAISE_ACK                                                                               \
	ZT_LINE(":raises RuntimeError: if timed out waiting for acknowledgement.")                 \
	ZT_LINE(":raises RuntimeError: if error code in acknowledgement from camera.")
// Kept apart from the tail so that the link variant can put its own line between the two.
#define ZT_READ_ADDRESS ZT_LINE(":param int address: The byte address of the register to be read.")
// Holds no parameter lines: a new parameter has to be placed before it.
#define ZT_READ_TAIL                                                                               \
	ZT_LINE(":rtype: int")                                                                     \
	ZT_LINE(":return: value of the specified register.") ZT_RAISE_NOT_CXP ZT_RAISE_ACK
// Unlike the single-register tail, this one brings its own address line, so a link line can only
// go before it. By the stated rule a count of 8 is accepted and 6 raises ValueError.
#define ZT_DATA_TAIL                                                                               \
	ZT_LINE(":param int address: The byte address of the first register to be read.")          \
	ZT_LINE(":param int bytes: The number of bytes to be read from the register space. Must "  \
	        "be a multiple of 4.")                                                             \
	ZT_LINE(":rtype: int")                                                                     \
	ZT_LINE(":return: value of the specified register.")                                       \
	ZT_RAISE_NOT_CXP ZT_LINE(                                                                  \
	    ":raises ValueError: if the `bytes` parameter is not a multiple of 4.") ZT_RAISE_ACK
// Serves the two single-register writes; the data writes have their own address line.
#define ZT_WRITE_ADDRESS                                                                           \
	ZT_LINE(":param int address: The byte address of the register to be write to.")
// Starts with the value parameter, so address and link lines must come before it.
#define ZT_WRITE_TAIL                                                                              \
	ZT_LINE(":param int value:       The value to write to the specified register.")           \
	ZT_LINE(":rtype: void") ZT_RAISE_NOT_CXP ZT_RAISE_ACK
// Names only the first register, because the data method takes a whole list.
#define ZT_WRITE_DATA_ADDRESS                                                                      \
	ZT_LINE(":param int address: The byte address of the first register to write to.")
// The list holds tCIU8 entries, not whole registers: 8 entries meet the stated rule, 6 do not.
#define ZT_WRITE_DATA_TAIL                                                                         \
	ZT_LINE(":param list data:       The values to write. Size of the list must be in "        \
	        "multiples of 4.")                                                                 \
	ZT_LINE(":rtype: void") ZT_RAISE_NOT_CXP ZT_RAISE_ACK
// Indentation without a line break, so it has to be the last piece of a text.
#define ZT_END "        "

// The pieces become one literal at compile time: summary, parameters, result, errors.
inline constexpr char kCXPReadReg[] =
    ZT_SUMMARY("Read the value of a single CoaXPress register on the Master Link.")
        ZT_READ_ADDRESS ZT_READ_TAIL ZT_END;
// The call takes link before address; field lines are matched by name, so their order here does
// not change that.
inline constexpr char kCXPReadRegLink[] =
    ZT_SUMMARY("Read the value of a single CoaXPress register on the specified Link.")
        ZT_READ_ADDRESS ZT_LINE(":param int link: The camera link to read data from.")
            ZT_READ_TAIL ZT_END;
// The summary is split in two literals inside one macro argument; the blank after "Master" belongs
// to the text.
inline constexpr char kCXPReadData[] =
    ZT_SUMMARY("Read from CXP data space (buffer size should be multiple of 4) on the Master "
               "Link.") ZT_DATA_TAIL ZT_END;
// The link line precedes the tail, which gives link, address, bytes, the same order as in the
// call.
inline constexpr char kCXPReadDataLink[] = ZT_SUMMARY(
    "Read from CXP data space (buffer size should be multiple of 4) on the specified "
    "Link.") ZT_LINE(":param int link: The cxp link to read data from.") ZT_DATA_TAIL ZT_END;
// For the overload without a link, which takes address and value.
inline constexpr char kCXPWriteReg[] =
    ZT_SUMMARY("Write the value of a single CoaXPress register on the Master Link.")
        ZT_WRITE_ADDRESS ZT_WRITE_TAIL ZT_END;
// The link line stands between the address and the tail that opens with value.
inline constexpr char kCXPWriteRegLink[] =
    ZT_SUMMARY("Write the value of a single CoaXPress register on the specified Link.")
        ZT_WRITE_ADDRESS ZT_LINE(":param int link: The camera link to write data to.")
            ZT_WRITE_TAIL ZT_END;
// Takes its length rule from the shared tail, so both data writes state the same one.
inline constexpr char kCXPWriteData[] = ZT_SUMMARY("Write to CXP data space on the Master Link.")
    ZT_WRITE_DATA_ADDRESS ZT_WRITE_DATA_TAIL ZT_END;
// The macros are undefined right after this text, so a new text built from them must go above that
// point.
inline constexpr char kCXPWriteDataLink[] =
    ZT_SUMMARY("Write to CXP data space on the specified Link.")
        ZT_WRITE_DATA_ADDRESS ZT_LINE(":param int link: The camera link to write data to.")
            ZT_WRITE_DATA_TAIL ZT_END;

#undef ZT_LINE
#undef ZT_SUMMARY
#undef ZT_RAISE_NOT_CXP
#undef ZT_RAISE_ACK
#undef ZT_READ_ADDRESS
#undef ZT_READ_TAIL
#undef ZT_DATA_TAIL
#undef ZT_WRITE_ADDRESS
#undef ZT_WRITE_TAIL
#undef ZT_WRITE_DATA_ADDRESS
#undef ZT_WRITE_DATA_TAIL
#undef ZT_END

} // namespace ZTdocs::cxpReg
