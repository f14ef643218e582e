// Documentation of the acquisition object's register-field and CoaXPress camera methods.
#pragma once

namespace ZTdocs::bufAq
{

// Builds the docstrings of the register methods. The eight CoaXPress texts share most of their
// lines, so these are kept as macros that expand to string literals; the compiler merges
// neighbouring literals, which it could not do with constexpr arrays. A text is put together in a
// fixed order: summary, parameter heading, parameter items, return part, then errors. The macros
// are undefined after their last use so that they do not leak into including sources, and the
// frame grabber register texts that follow are written out in full.
#define ZT_CXP_RAISES                                                                              \
	"        :Raises:\n"                                                                       \
	"          - :py:class:`ValueError` The board is not a CXP device.\n"                      \
	"          - :py:class:`RuntimeError` Timed out waiting for acknowledgement.\n"            \
	"          - :py:class:`RuntimeError` Error code in acknowledgement from camera.\n"        \
	"        "
// Brings its own "Return Type" and "Returns" headings, so it follows the last parameter item
// directly. The four read texts use it.
#define ZT_CXP_RETURNS_INT                                                                         \
	"        :Return Type:\n"                                                                  \
	"          :py:class:`int`\n"                                                              \
	"        :Returns:\n"                                                                      \
	"          Value of the specified register.\n"
// A list item that is only valid below a "Parameters" heading. It goes ahead of the address
// because link is the first argument of the linked forms.
#define ZT_CXP_LINK_READ                                                                           \
	"          - **link** (:py:class:`int`) - The cxp link to read data from.\n"
// The write counterpart of ZT_CXP_LINK_READ, differing only in the direction it names; it also has
// to stand first in the list.
#define ZT_CXP_LINK_WRITE                                                                          \
	"          - **link** (:py:class:`int`) - The cxp link to write data to.\n"
// Shared by the single-register and the block reads, hence the wording "first register": a block
// read goes on from this address.
#define ZT_CXP_ADDRESS_READ                                                                        \
	"          - **address** (:py:class:`int`) - The byte address of the first register to "   \
	"be "                                                                                      \
	"read.\n"
// The count is in bytes, not registers: 8 satisfies the multiple-of-4 rule, 6 does not.
#define ZT_CXP_BYTES                                                                               \
	"          - **bytes** (:py:class:`int`) - The number of bytes to be read from the "       \
	"register "                                                                                \
	"space. Must be a multiple of 4.\n"
// Used by the register writes and the data writes alike, so a change of wording here shows in four
// docstrings.
#define ZT_CXP_ADDRESS_WRITE                                                                       \
	"          - **address** (:py:class:`int`) - The byte address of the register to write "   \
	"to.\n"
// For the single-register writes only; the block writes describe their payload with ZT_CXP_DATA.
#define ZT_CXP_VALUE                                                                               \
	"          - **value** (:py:class:`int`) - The value to write to the specified "           \
	"register.\n"
// The list holds one byte per element, as CXPWriteData takes a vector of tCIU8. The size rule
// therefore counts elements: 4 or 8 fit, 5 does not.
#define ZT_CXP_DATA                                                                                \
	"          - **data** (:py:class:`int`) - The values to write. Size of the list must be "  \
	"in "                                                                                      \
	"multiples of 4.\n"
// Holds just the value line, unlike ZT_CXP_RETURNS_INT, so a text using it has to spell the return
// heading itself just before.
#define ZT_CXP_VOID "          :py:class:`void`\n"

// ZT_CXP_RAISES has to come last here and in the texts below: it ends in bare indentation instead
// of a line break, so a piece placed after it would be indented twice.
inline constexpr char kCXPReadReg[] =
    "\n        Read the value of a single CoaXPress register on the master link.\n\n"
    "        :Parameters:\n" ZT_CXP_ADDRESS_READ ZT_CXP_RETURNS_INT ZT_CXP_RAISES;
// Python shows both overloads of a name in one docstring, so the summary line has to tell them
// apart: this one says "link specified", the other "master link".
inline constexpr char kCXPReadRegLink[] =
    "\n        Read the value of a single CoaXPress register on the link specified.\n\n"
    "        :Parameters:\n" ZT_CXP_LINK_READ ZT_CXP_ADDRESS_READ ZT_CXP_RETURNS_INT ZT_CXP_RAISES;
// The parameter items follow the argument order of the binding, address before bytes, since
// callers may pass them by position.
inline constexpr char kCXPReadData[] =
    "\n        Read from CXP data space (buffer size should be multiple of 4) on the Master "
    "Link.\n\n"
    "        :Parameters:\n" ZT_CXP_ADDRESS_READ ZT_CXP_BYTES ZT_CXP_RETURNS_INT ZT_CXP_RAISES;
// Three parameter items in binding order: link, address, bytes.
inline constexpr char kCXPReadDataLink[] =
    "\n        Read from CXP data space (buffer size should be multiple of 4) on the link "
    "specified.\n\n"
    "        :Parameters:\n" ZT_CXP_LINK_READ ZT_CXP_ADDRESS_READ ZT_CXP_BYTES ZT_CXP_RETURNS_INT
        ZT_CXP_RAISES;
// The blank line after the summary, made by the double line break, is needed for reStructuredText
// to treat what follows as a field list and not as more of the paragraph.
inline constexpr char kCXPWriteReg[] =
    "\n        Write the value of a single CoaXPress register on the Master link.\n\n"
    "        :Parameters:\n" ZT_CXP_ADDRESS_WRITE ZT_CXP_VALUE
    "        :Return Type:\n" ZT_CXP_VOID ZT_CXP_RAISES;
// Its "Return Type:" line has no leading colon, as those of the data writes.
inline constexpr char kCXPWriteRegLink[] =
    "\n        Write the value of a single CoaXPress register on the link specified.\n\n"
    "        :Parameters:\n" ZT_CXP_LINK_WRITE ZT_CXP_ADDRESS_WRITE ZT_CXP_VALUE
    "        Return Type:\n" ZT_CXP_VOID ZT_CXP_RAISES;
// Differs from the register write in its payload item: a list of bytes in place of one value.
inline constexpr char kCXPWriteData[] = "\n        Write to CXP data space on the master link.\n\n"
                                        "        :Parameters:\n" ZT_CXP_ADDRESS_WRITE ZT_CXP_DATA
                                        "        Return Type:\n" ZT_CXP_VOID ZT_CXP_RAISES;
inline constexpr char kCXPWriteDataLink[] =
    "\n        Write to CXP data space on the link specified.\n\n"
    "        :Parameters:\n" ZT_CXP_LINK_WRITE ZT_CXP_ADDRESS_WRITE ZT_CXP_DATA
    "        Return Type:\n" ZT_CXP_VOID ZT_CXP_RAISES;

#undef ZT_CXP_RAISES
#undef ZT_CXP_RETURNS_INT
#undef ZT_CXP_LINK_READ
#undef ZT_CXP_LINK_WRITE
#undef ZT_CXP_ADDRESS_READ
#undef ZT_CXP_BYTES
#undef ZT_CXP_ADDRESS_WRITE
#undef ZT_CXP_VALUE
#undef ZT_CXP_DATA
#undef ZT_CXP_VOID

// An empty string marks an ID without a register, so callers test for that and not for an
// exception. Because IDs may shift between SDK releases, a program should store names and look the
// IDs up at run time.
inline constexpr char kRegName[] =
    "\n        Return the frame grabber register name from the given register ID.\n\n"
    "        This function iteratively retrieves the string name of every frame grabber register "
    "available on the currently open board.\n"
    "        The name and ID pairing used by this function is the same used by ZTRegId, and valid "
    "values of RegId may be used with ZTRegPeek\n"
    "        and ZTRegPoke functions, as well. The ID value will be static for any given release "
    "of the Zentrel SDK, but may change with even        a minor release.\n\n"
    "        :param int RegId: The ID of the frame grabber register whose name is to be "
    "returned.\n"
    "        :returns: string - The string name corresponding to the register ID, or an empty "
    "string.\n\n"
    "        ";
// The error value is -1, so the result has to be checked before it is used as a size. The binding
// gives this argument no name, so RegId serves the reader only: RegFieldWidth(RegId=3) raises a
// TypeError, RegFieldWidth(3) is accepted.
inline constexpr char kRegFieldWidth[] =
    "\n        Get the Field Width, in bytes, of the given register index - Linux only\n\n"
    "        :param int RegId: The ID of the frame grabber register whose field width is to be "
    "returned.\n"
    "        :returns: int - Field width in bytes of the register corresponding to the register "
    "ID. -1 if invalid register index.\n\n"
    "        ";
// The reverse of kRegName. The name is the lasting key and the ID a handle for the SDK release in
// use; as case counts, the name must be spelled exactly.
inline constexpr char kRegId[] =
    "\n        Return the frame grabber register ID from its name.\n\n"
    "        The ID is used in conjunction with the ZTRegPeek and ZTRegPoke methods. The ID of any "
    "given register\n"
    "        may change betwee releases, but the RegName will always remain the same. The ID "
    "returned by this function\n"
    "        can be converted back into the register name, RegName using the ZTRegName "
    "function.\n"
    "        The ID value will be static for any given release of the Zentrel SDK, but may change "
    "with even a minor release.\n\n"
    "        :param str RegName:     The name of the desired frame grabber register. This value is "
    "case sensitive.\n"
    "        :returns: int - The ID of the named register, RegName.\n\n"
    "        ";
// The value read for an unmatched ID is undefined, so it cannot reveal a bad ID; checking RegName
// for an empty string first can.
inline constexpr char kRegPeek[] =
    "\n        Peek (read) the value of the frame grabber register with ID RegId . Retrieve the ID "
    "of a named register using ZTRegId.\n\n"
    "        :param int RegId: The ID of the frame grabber register to peek.\n\n"
    "        :returns: int - The value peeked from the specified frame grabber register, RegId .\n"
    "                        Undefined, if RegId does not match an available register.\n\n"
    "        ";
// The result is documented as an error code, neither the old nor the new register value. RegId and
// Value are also the keyword names in the binding, capitals included.
inline constexpr char kRegPoke[] =
    "\n        Poke (write) Value to the frame grabber register with ID RegId . Retrieve the ID "
    "of a named register using ZTRegId.\n\n"
    "        :param int RegId: The ID of the frame grabber register to poke.\n"
    "        :param int Value: The value to be written to the frame grabber register specified by "
    "RegId .\n\n"
    "        :returns: int - Error code.\n\n"
    "        ";

} // namespace ZTdocs::bufAq
