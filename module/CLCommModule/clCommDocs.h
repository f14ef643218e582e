// Every text of the CLComm submodule.
#pragma once

namespace ZTdocs::clComm
{

// Supplies the docstrings of the Camera Link serial binding, from the submodule down to single
// enum values. The longer texts are indented reStructuredText, while the enum value texts are
// plain one-line sentences. Two macros carry the lines that several method texts share; both end
// in a line break, so the text using them adds whatever follows, and both are undefined at the end
// of the header. Defaults, types and errors named here are not checked against CLAllSerial by the
// compiler.
inline constexpr char kSubmodule[] =
    "\n    **CLComm**\n    ------------------------\n    Interface to read and write to a Camera Link "
    "serial port.\n\n    ";

// The escape sequence puts a backslash and a quote into the docstring; reStructuredText drops the
// backslash when rendering, leaving a plain quote.
inline constexpr char kParity[] = "\n        Enum specifying values for the \\\"Parity\\\" setting "
                                  "of the serial port.\n\n                ";
// The enum values are multiples of 9600, not rates: CLBaudRate115200 is 12, and 12 x 9600 =
// 115200. CLBaudRateAutoMax, 100, stands outside this scheme.
inline constexpr char kBaudRates[] = "\n        Enum specifying values for the \\\"Baudrate\\\" "
                                     "setting of the serial port.\n\n                ";
// The enum numbers are not always what the port receives: for the "M52" family stopBitCode
// subtracts one, so SB_1_5 goes out as 2 instead of 3.
inline constexpr char kStopBits[] = "\n        Enum specifying values for the \\\"Stop bits\\\" "
                                    "setting of the serial port.\n\n                ";

inline constexpr char kParityNone[] = "No Parity bit.";
// For example, 0x41 has two 1 bits, so the parity bit is sent as 1 and the total is three.
inline constexpr char kParityOdd[] =
    "Total number of binary 1s, in a single character, adds up to an odd number.";
// With the same 0x41 the two 1 bits are already even, so the parity bit is 0.
inline constexpr char kParityEven[] =
    "Total number of binary 1s, in a single character, adds up to an even number.";
inline constexpr char kAutoMax[] = "Auto Max - not implemented on Linux.";
// With a start bit, 8 data bits and no parity this makes 10 bits per byte, so 9600 baud carries at
// most 960 bytes a second.
inline constexpr char kSB1[] = "One stop bit is transmitted to indicate the end of a byte.";
inline constexpr char kSB2[] = "Two stop bits are transmitted to indicate the end of a byte.";
// At 9600 baud a bit lasts about 104 microseconds, so this stop bit lasts about 156.
inline constexpr char kSB1_5[] =
    "The stop bit is transferred for 150% of the normal time used to transfer one bit.";

inline constexpr char kSerial[] = "\n    Python Wrapper class around the clAllSerial functions.\n\n    ";

// Shared by the two SerialInit texts. The C++ declarations have no default arguments, so the
// defaults named here take effect only if the binding supplies the same ones.
#define ZT_SERIAL_INIT_PARAMS                                                                      \
	"        :Parameters: - **parity** (`Parity`) - Parity. Default - `Parity.None`. (Optional)\n"  \
	"        :Parameters: - **stopBits** (`StopBits`) - Stop Bits. Default = `StopBits.SB1`. "      \
	"(Optional)\n"                                                                               \
	"        :Parameters: - **baudRate** (`BaudRate`) - Baudrate to set. Default = "               \
	"`BaudRates.CLBaudRate9600`. (Optional)\n"                                                   \
	"        :Parameters: - **dataBits** (`DataBits`) - Data Bits. Default = 8. (Optional)\n"       \
	"        :Return Type: void\n"

// Contains the void return line as well as the errors, so a text using it must not state a return
// type of its own.
#define ZT_SERIAL_RAISES                                                                           \
	"        :rtype: void\n"                                                                       \
	"        :raises ValueError: if the board is not a CXP device.\n"                               \
	"        :raises RuntimeError: if timed out waiting for acknowledgement.\n"                     \
	"        :raises RuntimeError: if error code in acknowledgement from camera.\n"

// The dialog appears only when the object holds no open board. A board already held is used as it
// is, and one that is not Camera Link ends in a RuntimeError.
inline constexpr char kSerialInitConsole[] =
    "\n"
    "        Opens the board select dialog, and initializes the chosen device.\n"
    "\n" ZT_SERIAL_INIT_PARAMS "        :Raises: - **ValueError** - Not a valid index.\n"
    "                 -  **ValueError** - The serial device specified by serialIndex was not "
    "found.\n"
    "\n"
    "        ";

// The index item stands before the shared block because sNdx is the first argument. This form
// raises a RuntimeError if the object already holds an open board.
inline constexpr char kSerialInitIndex[] = "\n"
                                           "        Opens the board with the given index.\n"
                                           "\n"
                                           "        :Parameters: - **sNdx** (`int`) - Device Index.\n" ZT_SERIAL_INIT_PARAMS
                                           "        ";

inline constexpr char kSerialClose[] =
    "\n        Closes the serial device and cleans up resources associated with it. Does nothing, "
    "if the device is not Initialized.\n\n        :rtype: void\n\n        ";

inline constexpr char kSetBaudRate[] =
    "\n"
    "        Query the board number of the opened CXP register device.\n"
    "\n"
    "        :param baudRate: (:py:class:`.BaudRates`)  The baud rate you want to use.\n"
    "\n" ZT_SERIAL_RAISES "        ";

// stopBits is expected in StopBits numbering; SerialSettings converts it to the board's own code
// before it restarts the port.
inline constexpr char kSerialSettings[] =
    "\n"
    "        Reconfigure the serial port.\n"
    "\n"
    "        :param dataBits: (:py:class:`.DataBits`) The serial device number to open.\n"
    "        :param parity: (:py:class:`.Parity`) The serial device number to open.\n"
    "        :Param stopBits: (:py:class:`.StopBits`) - The serial device number to open.\n"
    "        :param baudRate: (:py:class:`.BaudRates`)  The baud rate you want to use.\n"
    "\n" ZT_SERIAL_RAISES "        ";

inline constexpr char kSerialWrite[] =
    "\n        This method writes a string of characters to the serial device. \n\n        :param "
    "str message: The string message to send to the serial device. Can be a byte array for "
    "writing DEC/HEX data.\n        :rtype: int\n        :return: The number of bytes written to "
    "the port.\n\n        ";

// The result can be longer than requested, since a pass accepts up to 1024 bytes: with 10 asked
// for and 25 waiting, 25 may come back. A request for 0 bytes returns an empty string without
// reading the port. On a timeout the exception replaces the result, including bytes already
// collected.
inline constexpr char kSerialRead[] =
    "\n"
    "        Reads data from the serial device.\n"
    "\n"
    "        :param int NumBytesToRead: The number of bytes to be read from the serial device.\n"
    "        :param int SerialTimeout: Indicates the timeout value in miliseconds.\n"
    "        :rtype: str\n"
    "        :return: Returns the data read from the serial device as a string.\n"
    "        :raises ValueError: The serial reference is not valid.\n"
    "        :raises ValueError: A NULL pointer was passed into the function.\n"
    "        :raises RuntimeError: The timeout has elapsed.\n"
    "        :raises RuntimeError: Error with the receiver FIFO during initialization.\n"
    "\n"
    "        ";

// The errors are written out because ZT_SERIAL_RAISES would add a void return line, while this
// method returns an int.
inline constexpr char kGetNumBytesAvailable[] =
    "\n"
    "        Returns the number of bytes that are received, but not yet read out of the the serial "
    "device.\n"
    "\n"
    "        :rtype: int\n"
    "        :return: Returns the number of bytes that are received, but not yet read out of the "
    "the serial device.\n"
    "        :raises ValueError: if the board is not a CXP device.\n"
    "        :raises RuntimeError: if timed out waiting for acknowledgement.\n"
    "        :raises RuntimeError: if error code in acknowledgement from camera.\n"
    "        ";

#undef ZT_SERIAL_INIT_PARAMS
#undef ZT_SERIAL_RAISES

} // namespace ZTdocs::clComm
