// Every text of the BufferAcquisition submodule: documentation strings and the enum members.
#pragma once

// Enum members, one X(cppName, pythonName, value, documentation) each, in registration order.
#define ZT_BUFAQ_OPEN_OPTIONS(X)                                                                   \
	X(ReadOnly, "ReadOnly", 0, "Cannot modify board state")                                    \
	X(Initialize, "Initialize", 1, "can modify board state")                                   \
	X(Exclusive, "Exclusive", 2, "no previous/subsequent write access")

// The first name in each line is the C++ identifier and the string is what Python scripts spell;
// several pairs differ, such as AbortMissedFrames and AbortMissedFrame, so changing a string
// changes the Python interface even when the C++ code still compiles. The values count up from 0
// to 12 and are not one bit per option. CircularAcquisition::AqSetup leaves its Options argument
// unnamed and does not read it.
#define ZT_BUFAQ_SETUP_OPTIONS(X)                                                                  \
	X(setupDefault, "setupDefault", 0, "Default")                                              \
	X(AbortMissedFrames, "AbortMissedFrame", 1,                                                \
	  "If a frame is missed, acquisition will stop.")                                          \
	X(DisableAcqErrorSig, "DisableAqErrorSig", 2,                                              \
	  "The overflow and hardware exception signals will not be created.")                      \
	X(HighResTimer, "HighResTimer", 3,                                                         \
	  "The high resolution timer is used to time stamp incoming image data.")                  \
	X(InvEvenFrames, "InvertEvenFrames", 4,                                                    \
	  "The even frames will be DMAed from the bottom of the buffer to the top.")               \
	X(InvOddFrames, "InvertOddFrames", 5,                                                      \
	  "The odd frames will be DMAed from the bottom of the buffer to the top.")                \
	X(DMAOnlyOddLines, "OnlyOddLines", 6,                                                      \
	  "The board will DMA the incoming image to only the odd lines of the host buffer")        \
	X(DMAOnlyEvenLines, "OnlyEvenLines", 7,                                                    \
	  "The board will DMA the incoming image to only the even lines of the host buffer")       \
	X(HighFrameRate, "HighFrameRateMode", 8, "High frame rate mode")                           \
	X(FourHorizInterleaved0, "FourHorizInterleavedChunks0", 9, "")                             \
	X(FourHorizInterleaved1, "FourHorizInterleavedChunks1", 10, "")                            \
	X(FourHorizInterleaved2, "FourHorizInterleavedChunks2", 11, "")                            \
	X(FourHorizInterleaved3, "FourHorizInterleavedChunks3", 12, "")

// The mode decides which frame WaitForFrame hands out. ErStop takes the oldest frame not yet
// delivered and raises on an overrun; ErIgnore takes the newest, clears overruns and hardware
// errors and goes on. SeqAcquisition does not choose a mode and so keeps the ErStop default of its
// base class.
#define ZT_BUFAQ_ERROR_MODE(X)                                                                     \
	X(ErStop, "ErStop", 0, "Stop acquiring images if the buffers are full and unavailable.")   \
	X(ErIgnore, "ErIgnore", 1,                                                                 \
	  "Continue acquisition by overwriting the buffers regardless of the status.")

// Other is -1, so a type that holds these values has to be signed.
#define ZT_BUFAQ_INTERFACE_TYPE(X)                                                                 \
	X(Other, "Other", -1, "Other")                                                             \
	X(CL, "CL", 0, "CameraLink")                                                               \
	X(CXP, "CXP", 1, "CoaXPress")

// Each option is a single bit: 256 is bit 8 and 512 is bit 9. AqControl tests the Wait bit alone,
// so 512 or 0 returns once the command is issued, while 768, both bits together, still waits.
#define ZT_BUFAQ_ACQ_CONTROL_OPTIONS(X)                                                            \
	X(Wait, "Wait", 256, "wait for the current command to complete.")                          \
	X(Async, "Async", 512, "return as soon as the command is issued.")

// The lines stand in registration order, not in order of value: Abort, 4, comes before Pause, 2,
// and Resume, 3. Sorting them by value would change the order in which Python gets the members.
// AqControl raises for Pause and Resume without sending the board anything.
#define ZT_BUFAQ_ACQ_COMMANDS(X)                                                                   \
	X(Start, "Start", 0, "Start acquisition.")                                                 \
	X(Stop, "Stop", 1, "Stop acquisition after the current frame has been acquired.")          \
	X(Abort, "Abort", 4,                                                                       \
	  "Stop acquisition immediately. Does not wait for the current frame to be acquired.")     \
	X(Pause, "Pause", 2,                                                                       \
	  "Pause acquisition after the current frame has been acquired. (Not available on Linux)") \
	X(Resume, "Resume", 3, "Resume acquisition after a pause command. (Not available on Linux)")

// The values identify the parameter that getBoardInfo is asked for. AqControl uses AqTimeout
// itself: the number of milliseconds it gets bounds the polling of a command issued with the Wait
// bit, and a figure above 0x7FFFFFFF is cut to that limit so that it fits an int.
#define ZT_BUFAQ_INQUIRE_PARAMS(X)                                                                 \
	X(Model, "Model", 0, "returns the board model")                                            \
	X(IDReg, "IDReg", 1, "the current setting of the ID switch on the board (0,1,2,3).")       \
	X(LUT, "LUT", 2, "the type of LUT mounted on the board.")                                  \
	X(XSize, "XSize", 3, "width of image in pixels.")                                          \
	X(YSize, "YSize", 4, "camera 0 height of image in lines.")                                 \
	X(Format, "Format", 5, "image format.")                                                    \
	X(BitsPerPix, "BitsPerPix", 6, "depth of pixel in bits, as acquired to host.")             \
	X(BytesPerPix, "BytesPerPix", 7, "depth of pixel in bytes, as acquired to host.")          \
	X(AqTimeout, "AqTimeout", 8,                                                               \
	  "number of milliseconds to wait before acquisition command times out.")                  \
	X(FrameSize, "FrameSize", 9,                                                               \
	  "camera 0 total size of image in bytes, as acquired to host.")                           \
	X(FrameWidth, "FrameWidth", 10, "width of image in bytes, as acquired to host.")           \
	X(PackedPixels, "PackedPixels", 11, "Packed pixels")

// OptDefault is the C++ name where Python sees "Default", a word that differs from the C++ keyword
// only in its capital. The values are consecutive numbers from 0 to 11. WriteBuffer and
// WriteBuffers take the options as a plain tCIU32 and pass them to SaveOneTIFF unchanged.
#define ZT_BUFAQ_WRITE_OPTIONS(X)                                                                  \
	X(OptDefault, "Default", 0, "Default.")                                                    \
	X(RGBSwap, "RGBSwap", 1, "Swap the RGB format to BGR.")                                    \
	X(PackRGBXToRGB, "PackRGBXToRGB", 2, "Packs 32 bit (RGBX) data into 24 bit data (RGB).")   \
	X(BottomUp, "BottomUp", 3,                                                                 \
	  "Saves the data to disk upside down from what is being displayed.")                      \
	X(OverwriteFile, "OverwriteFile", 4,                                                       \
	  "If the file already exists, it will be overwritten.")                                   \
	X(AFPDF16Files, "AFPDF16Files", 5, "")                                                     \
	X(AFPDF128Files, "AFPDF128Files", 6, "")                                                   \
	X(AFPDF1024Files, "AFPDF1024Files", 7, "")                                                 \
	X(TwoXMode, "TwoXMode", 8, "")                                                             \
	X(UnpackPixels, "UnpackPixels", 9, "")                                                     \
	X(UnpackPixelsNoSwap, "UnpackPixelsNoSwap", 10, "")                                        \
	X(Gn2_30Bit, "Gn2_30Bit", 11, "")

// Three members share the value 5, so in C++ they compare equal and a stored 5 can't tell which
// name was meant. Code that expands this list must accept the repeat; as the case labels of one
// switch, for example, it would not compile. Unknown is -1 and needs a signed underlying type.
#define ZT_BUFAQ_TRIGGER_MODES(X)                                                                  \
	X(Unknown, "Unknown", -1, "Unknown trigger mode.")                                         \
	X(FreeRun, "FreeRun", 1, "No trigger is used, board free runs.")                           \
	X(OneShot, "OneShot", 4, "One shot mode for asynchronously resettable cameras.")           \
	X(AcquisitionCommand, "AcquisitionCommand", 5,                                             \
	  "Triggered acquired command mode for non-resettable cameras.")                           \
	X(ContinuousData, "ContinuousData", 5, "For continuous data sources.")                     \
	X(OneShotStartStop, "OneShotStartStop", 5, "Start/stop mode for line scan cameras.")

// The values match the integers SetTriggerMode compares its polarity argument with: 1 sets the
// polarity bit of the vertical trigger word and 0 clears it. GetTriggerPolarity goes the other way
// and returns AssertedHigh when the bit is set, so renumbering one side alone would break the
// round trip.
#define ZT_BUFAQ_TRIGGER_POLARITY(X)                                                               \
	X(AssertedHigh, "AssertedHigh", 1, "Waveform is asserted high.")                           \
	X(AssertedLow, "AssertedLow", 0, "Waveform is asserted low.")

namespace ZTdocs::bufAq
{

// The texts are inline constexpr, so several source files can include this header without clashing
// definitions. In reStructuredText the row of dashes makes the line above it a heading and has to
// be at least as long as that line, its asterisks included; a longer name needs more dashes.
inline constexpr char kSubmodule[] = "\n"
                                     "       **BufferAcquisition**\n"
                                     "       ------------------------\n"
                                     "       Buffer Interface image acquisition library.\n"
                                     "\n"
                                     "      ";

// Enums.
inline constexpr char kOpenOptions[] = "\n       Board Open Options Enum.\n        ";
// The text opens with a newline, so the indentation of the lines after it is the only margin.
// Python's inspect.cleandoc takes off the indentation that those lines share and drops blank lines
// at both ends, which is why the padding doesn't show in cleaned help.
inline constexpr char kSetupOptions[] =
    "\n        Acquisition Setup Options Enum.\n\n                ";
inline constexpr char kErrorMode[] = "\n        Error Mode Enum.\n\n                ";
inline constexpr char kInterfaceType[] = "\n        The Frame grabber Interface Type Enum.\n\n\t\t";
inline constexpr char kAcqControlOptions[] =
    "\n        Acquisition Control Options Enum.\n\n                        ";
inline constexpr char kAcqCommands[] = "\n        Acquisition Commands Enum.\n\n                ";
inline constexpr char kInquireParams[] =
    "\n        Board Parameters Enquire Enum.\n\n                ";
// The opening tabs indent the summary as the spaces do in the neighbouring texts. Mixing tabs and
// spaces within one text would make the shared margin depend on the tab width.
inline constexpr char kWriteOptions[] =
    "\n\t\tOptions Enum for write buffer functions. (Windows only)\n\n        ";
inline constexpr char kTriggerModes[] =
    "\n                Acquisition engine trigger modes enum.\n\n                ";
// The four characters <92> belong to the text.
inline constexpr char kTriggerPolarity[] =
    "\n              The level of the timing generator<92>s output waveform.\n\n              ";

// Records.
inline constexpr char kBufferInfo[] =
    "\n        Class  returning the buffer info for the WaitForFrameDone methods.\n\n        ";
// Field texts are one line with no leading newline or margin, unlike the class text above them.
// The values behind them come from the record WaitForFrame fills: it clears the record, sets the
// frame ID, then asks the board for the extra frame information, all in the same hold as the take,
// so the ID and the rest describe one frame.
inline constexpr char kFrameCount[] =
    "The frame count of this buffer within the overall acquisition.";
inline constexpr char kTimeStamp[] = "The system or board time at the instant of frame capture.";
inline constexpr char kBufferNumber[] = "The index of this buffer in the buffer array.";
inline constexpr char kNumLinesAcquired[] =
    "The number of lines acquired. Usually equals the buffer y-size/height.";
inline constexpr char kNumItemsOnQueue[] = "The number of buffers still waiting on the queue.";
// The CXP texts describe values that are specific to CoaXPress, yet they belong to the same record
// as the general ones. WaitForFrame clears that record before each query, so a field that the
// board does not fill reads as 0 and not as a value left from an earlier frame.
inline constexpr char kCXPSrcTag[] = "The CXP frame buffer soruce tag.";
inline constexpr char kCXPXOffset[] = "The CXP frame x-offset.";
inline constexpr char kCXPYOffset[] = "The CXP frame y-offset.";

inline constexpr char kBoardProperties[] =
    "\n        Class  returning the Board properties.\n\n        ";
// The suffix Prop keeps this name apart from kInterfaceType, the text of the enum in the same
// namespace; without it the two definitions would collide.
inline constexpr char kInterfaceTypeProp[] = "Retreive the interface type of the board";
inline constexpr char kVFGNum[] = "Retreive the VFG number selected";
inline constexpr char kModelName[] = "Retreive the Model Name of the board";
inline constexpr char kFamilyName[] = "Retreive the product family of the board";

// This text covers the whole flag set, and the ones below it cover one flag each. AqControl gets
// its flags from statusOf, which combines the board's state word with the object's own record of
// whether acquisition is set up, so the flags are not a plain copy of what the board reports.
inline constexpr char kAcqStatus[] =
    "\n        Struct holding the values of all the acquisition flags.\n\n        ";
// AqControl uses this flag in two ways. It refuses a Start command while the flag is already true,
// and after a Start with the Wait bit it polls, without pausing, until the flag shows or the
// time-out has passed. Passing the time-out raises nothing, so a script that must know reads the
// flag again.
inline constexpr char kStatusStart[] =
    "\n"
    "        Returns the start status of acquisition. If Start is TRUE, the acquisition of image "
    "data to\n"
    "        buffers has started. If Start is FALSE, acquisition of image data has either been\n"
    "        stopped, never started, or aborted.\n"
    "\n"
    "        :type: bool\n"
    "        ";
// A Stop command is refused while this flag is true, so a second Stop in a row raises instead of
// being ignored. With the Wait bit AqControl polls for the flag and sleeps 10 ms between looks,
// since the frame in progress is still being finished.
inline constexpr char kStatusStop[] =
    "\n"
    "       Returns the stop status of acquisition. If Stop is TRUE, acquisition of image data to\n"
    "        buffers has been stopped, aborted, or never started. When acquisition is stopped,\n"
    "        the last frame is fully acquired, then acquisition is stopped. If Stop is FALSE, "
    "image\n"
    "        data is being acquired.\n"
    "\n"
    "        :type: bool\n"
    "        ";
// Abort is the one supported command that AqControl sends without looking at a flag first, so it
// may be repeated. It also returns at once whether or not the Wait bit is set. A WaitForFrame or
// WaitSequenceDone that then meets the board's aborted result raises RuntimeError.
inline constexpr char kStatusAbort[] =
    "\n"
    "        Returns the abort status of acquisition. If Abort is TRUE, acquisition of image data "
    "to\n"
    "        buffers has been aborted. When acquisition is aborted, acquisition of data is "
    "stopped\n"
    "        immediately, not waiting for the last frame to be completely acquired. If Abort is\n"
    "        FALSE, acquisition has not been aborted.\n"
    "\n"
    "        :type: bool\n"
    "        ";
// The flag reports what the board's state word says. AqControl does not put the board into this
// state, since it raises for Pause and for Resume alike.
inline constexpr char kStatusPause[] =
    "\n"
    "        Returns the pause status of acquisition. If Pause is TRUE, acquisition of image data "
    "to\n"
    "        buffers has been paused. If FALSE, acquisition has not been paused.\n"
    "\n"
    "        :type: bool\n"
    "        ";
// The set-up state lives in the object and not on the board: AqSetup turns it on, AqCleanup turns
// it off, and AqControl passes it to statusOf beside the board's state word.
inline constexpr char kStatusCleanup[] =
    "\n"
    "        Returns the clean up status. If Cleanup is TRUE, QbSeqCleanUp or QbCircCleanUp has\n"
    "        been called. If FALSE, QbSeqCleanUp or QbCircCleanUp has not been called.\n"
    "\n"
    "        :type: bool\n"
    "        ";
inline constexpr char kStatusUnknown[] =
    "\n        Unknown status.\n\n        :type: bool\n        ";

// Acquisition classes.
inline constexpr char kCircularAcquisition[] =
    "\n"
    "        This class provides the ability to capture images into a circular queue using a "
    "Zentrel interface board.\n"
    "\n"
    "        **Inheritance Diagram:**\n"
    "\n"
    "        .. inheritance-diagram:: ZTModule.BufferAcquisition.clsCircularAcquisition\n"
    "           :top-classes: ZTModule.BufferAcquisition.clsBufferedAcquisition\n"
    "           :parts: -1\n"
    "\n"
    "        ";
// In Sphinx, top-classes ends the diagram at the classes it names, and parts with a negative
// number drops that many leading parts from the names shown:
// ZTModule.BufferAcquisition.clsSeqAcquisition appears as BufferAcquisition.clsSeqAcquisition. The
// directive's option lines must follow it directly at a deeper indentation, and the blank line
// after them closes the block. The class paths are plain text, so a renamed Python class has to be
// changed here by hand.
inline constexpr char kSeqAcquisition[] =
    "\n"
    "        This class provides the ability to acquire a sequence of images using a Zentrel "
    "interface board.\n"
    "\n"
    "        **Inheritance Diagram:**\n"
    "\n"
    "        .. inheritance-diagram:: ZTModule.BufferAcquisition.clsSeqAcquisition\n"
    "           :top-classes: ZTModule.BufferAcquisition.clsBufferedAcquisition, "
    "ZTModule.BufferAcquisition.clsCircularAcquisition\n"
    "           :parts: -1\n"
    "\n"
    "        ";

// The field lines every Open form ends with.
#define ZT_BUFAQ_OPEN_RESULT_AND_RAISES                                                            \
	"\n"                                                                                       \
	"        :Return Type:\n"                                                                  \
	"          :py:class:`void`\n"                                                             \
	"\n"                                                                                       \
	"        :Raises:\n"                                                                       \
	"          * :py:class:`RuntimeError` - Failed to get number of boards.\n"                 \
	"          * :py:class:`RuntimeError` - Failed to get board information.\n"                \
	"          * :py:class:`RuntimeError` - Failed to open board.\n"                           \
	"          * :py:class:`RuntimeError` - Failed to initialize board.\n"                     \
	"        "

// The shared ending is a string literal that the compiler joins to the one before it, so no
// operator stands between them. It opens with a newline of its own; after the newline that ends
// the modeFlag line this makes a blank line, which closes the parameter list before the next field
// begins. The macro has to stay defined until the last Open text has used it.
inline constexpr char kOpenDialog[] =
    "\n"
    "        Display the available boards and open the selected board for access\n"
    "\n"
    "        :Parameters:\n"
    "          - **CLonly** (:py:class:`bool`) - Only display available CameraLink boards. "
    "(Optional)\n"
    "          - **modeFlag** (:py:class:`.BoardOpenOptions`) - Board access mode flags. "
    "(Optional)\n" ZT_BUFAQ_OPEN_RESULT_AND_RAISES;
// The parameter names are words in a string, and the compiler can't compare them with the names
// given to the binding. A renamed keyword argument has to be changed in this text, and in the
// camera file text below, by hand.
inline constexpr char kOpenIndex[] =
    "\n"
    "        Opens a board for access with the given Options.\n"
    "\n"
    "        :Parameters:\n"
    "          - **sNdx** (:py:class:`int`) -  /dev/video<Ndx> access.\n"
    "          - **modeFlag** (:py:class:`.BoardOpenOptions`) -  Board access mode flags. "
    "(Optional)\n" ZT_BUFAQ_OPEN_RESULT_AND_RAISES;
// The text tells three cases apart by the slash alone: cam is looked up through the environment
// variable, dir/cam is taken from the current directory, and /dir/cam is used as it stands. The
// string only describes that rule, so a change to the lookup has to be carried over here. This is
// the last text to use the shared ending, which is why the macro is dropped right after it.
inline constexpr char kOpenCameraFile[] =
    "\n"
    "        Opens a board for access with the given Options, and load the given camera file.\n"
    "\n"
    "        The environment variable ZENTREL_INSTALL_DIRS must be set if path does not contain "
    "a '/'. If path contains a '/' then the fileName is relative to the current directory. If "
    "path begins with '/' then it is absolute.\n"
    "        If the path contains a '/' then the file name is case sensitive. \n"
    "\n"
    "        :Parameters:\n"
    "          - **sNdx** (:py:class:`int`) -  /dev/video<Ndx> access.\n"
    "          - **camFileName** (:py:class:`str`) -  [path][mode@]fileName\n"
    "          - **modeFlag** (:py:class:`.BoardOpenOptions`) -  Board access mode flags. "
    "(Optional)\n" ZT_BUFAQ_OPEN_RESULT_AND_RAISES;
#undef ZT_BUFAQ_OPEN_RESULT_AND_RAISES

inline constexpr char kClose[] =
    "\n       Closes the access to the board and frees all associated resources.\n        ";
// The dot before AcqStatus lets Sphinx match the end of a longer name, so the reference resolves
// without the full module path. It has to be the name registered in Python, which is not the C++
// name structAcqStatus.
inline constexpr char kGetAcqStatus[] =
    "\n        Get the values of the Acquisition status flags.\n\n        :rtype: "
    ":py:class:`.AcqStatus`\n        ";
// The param field carries type and name together, InquireParams and then brdInqVariable, where the
// Open texts spell out a bulleted list. Both forms are valid field lists. The answer is documented
// as an int for every parameter, and AqControl depends on that when it converts the AqTimeout
// answer to an unsigned number of milliseconds.
inline constexpr char kGetBoardInfo[] =
    "\n"
    "        Returns information about the board.\n"
    "\n"
    "        :param InquireParams brdInqVariable: The parameter to find the value of.\n"
    "        :rtype: int\n"
    "        :returns: Value for the inquired parameter.\n"
    "\n"
    "        ";
inline constexpr char kIsBoardOpen[] =
    "\n"
    "        Check if the board is open.\n"
    "\n"
    "        :rtype: bool\n"
    "        :returns: TRUE if the board is open, FALSE otherwise\n"
    "\n"
    "        ";
// This is the question a script can ask beforehand. The frame file and acquisition methods do not
// return a flag for it: they call requireBuffers with the message to raise, which is why the
// wording of that error differs between them, such as "Buffers not setup." and "Buffers not
// allocated."
inline constexpr char kIsBufSetup[] =
    "\n"
    "        Check if the buffers are setup.\n"
    "\n"
    "        :rtype: bool\n"
    "        :returns: TRUE if the buffers are setup, FALSE otherwise\n"
    "\n"
    "        ";
inline constexpr char kGetBoardNumber[] =
    "\n"
    "        Returns the board number of the opened board only valid if opened by board number.\n"
    "\n"
    "        :rtype: int\n"
    "        :returns: Board number\n"
    "\n"
    "        ";
// Single backquotes are interpreted text in reStructuredText and go through the default role;
// literal code would need double ones.
inline constexpr char kGetProperties[] =
    "\n"
    "        Returns a `BoardProperties` object which holds information about the opened "
    "framegrabber.\n"
    "\n"
    "        :returns: `BoardProperties`.\n"
    "\n"
    "        ";
inline constexpr char kIsGn2[] = "\n"
                                 "        Check if the board is a Zentrel Gen 2 board or not.\n"
                                 "\n"
                                 "        :rtype: bool\n"
                                 "        :returns: TRUE if board is Gen 2, FALSE otherwise.\n"
                                 "\n"
                                 "        ";
// AqSetup turns the flag on only after the board's reset has succeeded, and AqCleanup turns it off
// only after its own reset has. If either reset fails, the exception leaves the flag as it was, so
// the answer keeps describing the last step that worked.
inline constexpr char kIsAqSetup[] =
    "\n"
    "        Check if Acquisition is setup.\n"
    "\n"
    "        :rtype: bool\n"
    "        :returns: TRUE if the acquisition has been setup, FALSE otherwise\n"
    "\n"
    "        ";

// Buffers.
inline constexpr char kBufferSetup[] =
    "\n"
    "        Sets up the board for sequence or circular acquisition by allocating buffer memory "
    "and setting registers on the board based on the attached camera file at the time Setup is "
    "called.\n"
    "\n"
    "        :param int numBuffers: Number of buffers to allocate.\n"
    "        :param int xoffset: (Linux only) - Number of pixels to skip at line start (Optional "
    "parameter).\n"
    "        :param int yoffset: (Linux only) - Number of rows to skip at frame start (Optional "
    "parameter).\n"
    "        :param int xsize: (Linux only) - valid pixels within camera line (Optional "
    "parameter).\n"
    "        :param int ysize: (Linux only) - valid rows within frame buffer (Optional "
    "parameter).\n"
    "        :rtype: list\n"
    "        :returns: List of `numpy::ndarray`.\n"
    "        ";

// The lines of both BufferSetupUser forms after their summary, by element type.
#define ZT_BUFAQ_SETUP_USER_FIELDS(dtype)                                                          \
	"\n"                                                                                       \
	"        :Parameters:\n"                                                                   \
	"          - **bufArray** (`numpy.ndarray`) - Numpy array to acquire the images into. "     \
	"Shape of ndarray should be {NumBuffers, YSize, XSize, NumChannels}, dtype = " dtype "\n"  \
	"          - **numBuffers** (`int`) - Number of buffers to allocate.\n"                    \
	"          - **xoffset** (`int`) - (Linux only) Number of pixels to skip at line start "    \
	"(Optional parameter).\n"                                                                  \
	"          - **yoffset** (`int`) - (Linux only) - Number of rows to skip at frame start "   \
	"(Optional parameter).\n"                                                                  \
	"          - **xsize** (`int`) - (Linux only) - valid pixels within camera line "           \
	"(Optional parameter).\n"                                                                  \
	"          - **ysize** (`int`) - (Linux only) - valid rows within frame buffer "            \
	"(Optional parameter).\n"                                                                  \
	"\n"                                                                                       \
	"        :Return Type:\n"                                                                  \
	"          py::list\n"                                                                     \
	"\n"                                                                                       \
	"        :Returns:\n"                                                                      \
	"          List of `numpy::ndarray` of the user allocated memory.\n"                       \
	"        "

// The element type goes into the shared fields by joining literals, so the argument must itself be
// a string literal and not a variable. It brings its own full stop because the macro follows it
// with a newline: the line ends in "dtype = numpy.uint8." and the next list item starts cleanly.
inline constexpr char kBufferSetupUser8[] =
    "\n"
    "        Sets up the board for sequence or circular acquisition of 8-bit images with buffer "
    "memory allocated by the user. The user passes in a list of byte arrays into the method. "
    "Sets registers on the board based on the attached camera file at the time Setup is "
    "called.\n" ZT_BUFAQ_SETUP_USER_FIELDS("numpy.uint8.");
// Only the summary and the element type differ from the 8-bit text. Images of 10 and 12 bits are
// listed here because each of their pixels needs more than one byte and so takes a whole uint16. A
// change to an offset or size parameter belongs in the macro, where it reaches both texts.
inline constexpr char kBufferSetupUser16[] =
    "\n"
    "        Sets up the board for sequence or circular acquisition of 10-, 12-, or 16-bit "
    "images with buffer memory allocated by the user. The user passes in a list of byte arrays "
    "into the method. Sets registers on the board based on the attached camera file at the "
    "time Setup is called.\n" ZT_BUFAQ_SETUP_USER_FIELDS("numpy.uint16.");
#undef ZT_BUFAQ_SETUP_USER_FIELDS

inline constexpr char kBufferCleanup[] = "\n       Unmap the allocated frame buffers.\n        ";
// The order of the two counts is part of the interface, because a plain list gives a script
// nothing but the index to tell captured from missed.
inline constexpr char kGetCaptureStatus[] =
    "\n"
    "        Outputs the number of frames that have been captured and missed at the moment the "
    "function is called.\n"
    "\n"
    "        :rtype: list\n"
    "        :returns: a list of 2 elements containing the number of Captured frames at index 0, "
    "and the number of missed frames at index 1.\n"
    "        ";

// Frame files.
#define ZT_BUFAQ_WRITE_NAME_AND_NUMBER                                                             \
	"        :param str fileName: The file name to be saved to disk. The file name should be "  \
	"the full path along with the the file extension.\n"                                       \
	"        :param int bufferNumber: The number of the buffer to be written to disk.\n"
// The name and number lines and this ending are separate macros so that WriteBuffers can put its
// StartNum line between them, while WriteBuffer joins them directly. The closing blanks are the
// last characters of both texts, so nothing may be appended after this macro without a newline
// first.
#define ZT_BUFAQ_WRITE_OPTIONS_AND_RAISES                                                          \
	"        :param WriteOptions writeBufferOptions: The options for saving a buffer to disk. " \
	"The WriteOptions may be OR'ed together. (Does not work on Linux. Only saving TIF files is " \
	"supported.)\n"                                                                            \
	"        :rtype: void\n"                                                                   \
	"        :raises RuntimeError: Board not open.\n"                                          \
	"        :raises RuntimeError: Buffers not allocated.\n"                                   \
	"        :raises IndexError: Buffer Number greater than the number of buffers allocated.\n" \
	"        :raises ValueError: Invalid argument.\n"                                          \
	"        "

// The newline standing alone before the macros makes the blank line that separates the summary
// from the field list; without it reStructuredText would read the fields as part of the paragraph.
inline constexpr char kWriteBuffer[] =
    "\n"
    "        Writes one buffer to a file on disk in the BMP, TIFF or RAW file format.\n"
    "\n" ZT_BUFAQ_WRITE_NAME_AND_NUMBER ZT_BUFAQ_WRITE_OPTIONS_AND_RAISES;
// The line that continues the StartNum field is indented four columns deeper than the field
// itself. That depth keeps it inside the field; at the margin of the other lines it would end the
// field list. The inner quotes are escaped so that they appear in the help and do not end the C++
// literal.
inline constexpr char kWriteBuffers[] =
    "\n"
    "        Writes multiple buffers to a file on disk in the BMP, TIFF or RAW file format.\n"
    "\n" ZT_BUFAQ_WRITE_NAME_AND_NUMBER
    "        :param int StartNum: Specifies the first number to start the file names with. If "
    "StartNum = 5, the first file\n"
    "            name will be \"XXXX00000005.BMP\", but contain image data from buffer 0.\n"
    ZT_BUFAQ_WRITE_OPTIONS_AND_RAISES;
#undef ZT_BUFAQ_WRITE_NAME_AND_NUMBER
#undef ZT_BUFAQ_WRITE_OPTIONS_AND_RAISES

// Files go into buffers from number 0 upwards, in the order of their names, and a count of 0
// passes the checks and reads nothing. The continued line under fileName is indented deeper for
// the same reason as in the WriteBuffers text. An exception type named in this list follows from
// the C++ class thrown: pybind11 turns invalid_argument into ValueError and runtime_error into
// RuntimeError.
inline constexpr char kReadImageFiles[] =
    "\n"
    "        Reads image files from disk into memory, that were saved with the `WriteBuffer` and "
    "`WriteBuffers` methods.\n"
    "\n"
    "        :param str fileName: The first file to be read into memory. The file name should "
    "include the path and file\n"
    "            extension. Only .tif files supported. If reading multiple files, all files "
    "should be in the same directory, and should be named sequentially.\n"
    "        :param int NumImages: The number of images to be read.\n"
    "        :rtype: void.\n"
    "        :raises RuntimeError: Board not open.\n"
    "        :raises RuntimeError: Buffers not allocated.\n"
    "        :raises ValueError: Number of images greater than the number of buffers "
    "allocated.\n"
    "        :raises ValueError: Unsupported Image file extension. Currently supported formats: "
    "TIFF.\n"
    "        :raises RuntimeError: Unable to open TIFF file.\n"
    "        :raises RuntimeError: Image file dimensions don't match the Buffer dimensions.\n"
    "        :raises RuntimeError: Unable to open TIFF file.\n"
    "        ";

// Acquisition.
inline constexpr char kAqSetup[] =
    "\n"
    "        Sets up the board for acquisition into a circular buffer queue.\n"
    "\n"
    "        :param SetupOptions options: Acquisition Setup Options. Options may be OR'ed "
    "together. Note: not implemented in Linux.\n"
    "        :rtype: void\n"
    "        :raises RuntimeError: Board not open.\n"
    "        :raises RuntimeError: Buffers not allocated.\n"
    "        :raises RuntimeError: Error setting up Acquisition.\n"
    "        ";

// The field lines of both AqControl forms; they differ in the line after the summary.
#define ZT_BUFAQ_AQ_CONTROL(afterSummary)                                                          \
	"\n"                                                                                       \
	"        Controls the circular acquisition system.\n" afterSummary                        \
	"        :param AcqCommands cmd: Acquisition command to issue.\n"                          \
	"        :param AcqControlOptions options: Acquisition options.\n"                         \
	"        :rtype: void\n"                                                                   \
	"        :raises RuntimeError: Board not open.\n"                                          \
	"        :raises RuntimeError: Buffers not allocated.\n"                                   \
	"        :raises RuntimeError: Acquisition has not been setup.\n"                          \
	"        :raises ValueError: Unknown command parameter being passed to function.\n"        \
	"        :raises ValueError: Invalid sequence of control commands was used.\n"             \
	"        :raises RuntimeError: Timed out trying to execute the command.\n"                 \
	"        :raises RuntimeError: Error executing control command.\n"                         \
	"        "
// The argument becomes the separator between the summary and the first field. Here it is a line
// holding eight blanks, which reStructuredText treats as empty, so the field list starts
// correctly. Passing an empty string would attach the fields to the summary paragraph.
inline constexpr char kAqControlCircular[] = ZT_BUFAQ_AQ_CONTROL("        \n");
// The separator here is a bare newline, so this text is eight characters shorter than the circular
// one and renders the same. SeqAcquisition::AqControl only forwards to the base class; what
// differs for a sequence is that Start asks for as many frames as there are buffers, where
// circular acquisition passes 0.
inline constexpr char kAqControlSeq[] = ZT_BUFAQ_AQ_CONTROL("\n");
#undef ZT_BUFAQ_AQ_CONTROL

// The timeout bounds one wait and not the whole call. When a wait ends well but the take after it
// finds no frame, or when ErIgnore has just cleared an error, the loop waits again with the full
// timeout, so a call given 1000 ms can last longer than a second before it returns or raises.
inline constexpr char kWaitForFrame[] =
    "\n"
    "        Waits until there is a newly filled buffer. Returns when the buffer is filled, "
    "stopped,\n"
    "            aborted, error occurs or when the clean up function is called.\n"
    "\n"
    "        :params int timeout: Timeout value in milliseconds.\n"
    "        :rtype: BufferInfo\n"
    "        :returns: BufferInfo object which contains information about the latest acquired "
    "buffer.\n"
    "        :raises RuntimeError: Board not open.\n"
    "        :raises RuntimeError: Buffers not allocated.\n"
    "        :raises RuntimeError: Acquisition has not been setup.\n"
    "        :raises RuntimeError: Circular acquisition has been stopped.\n"
    "        :raises RuntimeError: Circular acquisition has been aborted.\n"
    "        :raises RuntimeError: Wait for multiple objects timed out.\n"
    "        :raises RuntimeError: Wait for multiple objects failed.\n"
    "        :raises RuntimeError: The queue is empty.\n"
    "        ";
// The call needs a set-up acquisition and ends it, so a second cleanup in a row raises
// "Acquisition not setup." A later AqSetup makes the object usable again as long as the buffers
// are still there.
inline constexpr char kAqCleanup[] =
    "\n"
    "        Frees all resources used by the acquisition process. Makes sure the board is in a "
    "stable\n"
    "        state.\n"
    "\n"
    "        :rtype: void\n"
    "        :raises RuntimeError: Board not open.\n"
    "        :raises RuntimeError: Buffers not allocated.\n"
    "        :raises RuntimeError: Acquisition has not been setup.\n"
    "        :raises RuntimeError: Error cleaning up acquisition.\n"
    "        ";
// The wait takes one undelivered frame for each buffer, and the timeout applies to every single
// wait: with 4 buffers and 1000 ms, a slow sequence can run for about 4 seconds without failing.
// Frames taken by WaitForFrame beforehand are missing from that count, so the two should not share
// one sequence.
inline constexpr char kWaitSequenceDone[] =
    "\n        Does an efficient wait for the sequence to be completely captured.\n        ";

} // namespace ZTdocs::bufAq
