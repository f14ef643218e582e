# The BufferAcquisition surface: registration order, enums, records, the acquisition classes'
# members with their keywords, defaults and documentation.
import re

import pytest

from conftest import BA

P = "ZTModule.BufferAcquisition."

# name: (arithmetic, exported, documentation, [(member, value, documentation)])
ENUMS = {
    "BoardOpenOptions": (True, False, "\n       Board Open Options Enum.\n        ", [
        ("ReadOnly", 0, "Cannot modify board state"),
        ("Initialize", 1, "can modify board state"),
        ("Exclusive", 2, "no previous/subsequent write access")]),
    "SetupOptions": (True, True, "\n        Acquisition Setup Options Enum.\n\n                ", [
        ("setupDefault", 0, "Default"),
        ("AbortMissedFrame", 1, "If a frame is missed, acquisition will stop."),
        ("DisableAqErrorSig", 2, "The overflow and hardware exception signals will not be created."),
        ("HighResTimer", 3, "The high resolution timer is used to time stamp incoming image data."),
        ("InvertEvenFrames", 4, "The even frames will be DMAed from the bottom of the buffer to the top."),
        ("InvertOddFrames", 5, "The odd frames will be DMAed from the bottom of the buffer to the top."),
        ("OnlyOddLines", 6, "The board will DMA the incoming image to only the odd lines of the host buffer"),
        ("OnlyEvenLines", 7, "The board will DMA the incoming image to only the even lines of the host buffer"),
        ("HighFrameRateMode", 8, "High frame rate mode"),
        ("FourHorizInterleavedChunks0", 9, ""), ("FourHorizInterleavedChunks1", 10, ""),
        ("FourHorizInterleavedChunks2", 11, ""), ("FourHorizInterleavedChunks3", 12, "")]),
    "ErrorMode": (False, False, "\n        Error Mode Enum.\n\n                ", [
        ("ErStop", 0, "Stop acquiring images if the buffers are full and unavailable."),
        ("ErIgnore", 1, "Continue acquisition by overwriting the buffers regardless of the status.")]),
    "InterfaceType": (False, False, "\n        The Frame grabber Interface Type Enum.\n\n\t\t", [
        ("Other", -1, "Other"), ("CL", 0, "CameraLink"), ("CXP", 1, "CoaXPress")]),
    "AcqControlOptions": (False, False,
                          "\n        Acquisition Control Options Enum.\n\n                        ", [
        ("Wait", 256, "wait for the current command to complete."),
        ("Async", 512, "return as soon as the command is issued.")]),
    "AcqCommands": (False, False, "\n        Acquisition Commands Enum.\n\n                ", [
        ("Start", 0, "Start acquisition."),
        ("Stop", 1, "Stop acquisition after the current frame has been acquired."),
        ("Abort", 4, "Stop acquisition immediately. Does not wait for the current frame to be acquired."),
        ("Pause", 2, "Pause acquisition after the current frame has been acquired. (Not available on Linux)"),
        ("Resume", 3, "Resume acquisition after a pause command. (Not available on Linux)")]),
    "InquireParams": (False, False, "\n        Board Parameters Enquire Enum.\n\n                ", [
        ("Model", 0, "returns the board model"),
        ("IDReg", 1, "the current setting of the ID switch on the board (0,1,2,3)."),
        ("LUT", 2, "the type of LUT mounted on the board."),
        ("XSize", 3, "width of image in pixels."),
        ("YSize", 4, "camera 0 height of image in lines."),
        ("Format", 5, "image format."),
        ("BitsPerPix", 6, "depth of pixel in bits, as acquired to host."),
        ("BytesPerPix", 7, "depth of pixel in bytes, as acquired to host."),
        ("AqTimeout", 8, "number of milliseconds to wait before acquisition command times out."),
        ("FrameSize", 9, "camera 0 total size of image in bytes, as acquired to host."),
        ("FrameWidth", 10, "width of image in bytes, as acquired to host."),
        ("PackedPixels", 11, "Packed pixels")]),
    "WriteOptions": (True, False,
                     "\n\t\tOptions Enum for write buffer functions. (Windows only)\n\n        ", [
        ("Default", 0, "Default."),
        ("RGBSwap", 1, "Swap the RGB format to BGR."),
        ("PackRGBXToRGB", 2, "Packs 32 bit (RGBX) data into 24 bit data (RGB)."),
        ("BottomUp", 3, "Saves the data to disk upside down from what is being displayed."),
        ("OverwriteFile", 4, "If the file already exists, it will be overwritten."),
        ("AFPDF16Files", 5, ""), ("AFPDF128Files", 6, ""), ("AFPDF1024Files", 7, ""),
        ("TwoXMode", 8, ""), ("UnpackPixels", 9, ""), ("UnpackPixelsNoSwap", 10, ""),
        ("Gn2_30Bit", 11, "")]),
    "TriggerModes": (False, False,
                     "\n                Acquisition engine trigger modes enum.\n\n                ", [
        ("Unknown", -1, "Unknown trigger mode."),
        ("FreeRun", 1, "No trigger is used, board free runs."),
        ("OneShot", 4, "One shot mode for asynchronously resettable cameras."),
        ("AcquisitionCommand", 5, "Triggered acquired command mode for non-resettable cameras."),
        ("ContinuousData", 5, "For continuous data sources."),
        ("OneShotStartStop", 5, "Start/stop mode for line scan cameras.")]),
    "TriggerPolarity": (False, False,
                        "\n              The level of the timing generator<92>s output waveform.\n\n              ", [
        ("AssertedHigh", 1, "Waveform is asserted high."),
        ("AssertedLow", 0, "Waveform is asserted low.")]),
}

# Everything registered, in order.
ORDER = ["BoardOpenOptions", "SetupOptions", "ErrorMode", "BufferInfo", "BoardProperties",
         "AcqStatus", "clsBufferedAcquisition", "clsCircularAcquisition", "clsSeqAcquisition",
         "ExposureControl", "InterfaceType", "AcqControlOptions", "AcqCommands", "InquireParams",
         "WriteOptions", "TriggerModes", "NTGTrigModes", "NTGOutputSignal", "TriggerPolarity"]


def test_registration_order():
    assert [k for k, v in vars(BA).items() if isinstance(v, type)] == ORDER


@pytest.mark.parametrize("name", ENUMS)
def test_enum(name):
    arithmetic, exported, doc, members = ENUMS[name]
    enum = getattr(BA, name)
    # pybind11 appends the member list to the documentation.
    assert enum.__doc__.startswith(doc)
    assert list(enum.__members__) == [m for m, _, _ in members]
    entries = getattr(enum, "__entries")
    for member, value, member_doc in members:
        assert int(getattr(enum, member)) == value, member
        assert entries[member][1] == member_doc, member
        assert hasattr(BA, member) == exported, member
    (na, va, _), (nb, vb, _) = members[-2:]
    a, b = getattr(enum, na), getattr(enum, nb)
    if arithmetic:
        assert (a | b) == (va | vb)
        assert (a | 4) == (va | 4)
    else:
        with pytest.raises(TypeError):
            a | b


def test_members_of_one_value_are_equal():
    modes = BA.TriggerModes
    assert modes.AcquisitionCommand == modes.ContinuousData == modes.OneShotStartStop
    assert modes.Unknown == -1


def doc_lines(summary, *fields):
    return (summary,) + fields


OPEN_TAIL = (":Return Type:", ":py:class:`void`", ":Raises:",
             "* :py:class:`RuntimeError` - Failed to get number of boards.",
             "* :py:class:`RuntimeError` - Failed to get board information.",
             "* :py:class:`RuntimeError` - Failed to open board.",
             "* :py:class:`RuntimeError` - Failed to initialize board.")
MODE = "ZTModule.BufferAcquisition.BoardOpenOptions = <BoardOpenOptions.Initialize: 1>"

# (class, name, overload parameters as pybind11 prints them, documentation): a documentation
# given as a tuple is its summary and field lines, in order; a string is the whole text.
METHODS = [
    ("clsBufferedAcquisition", "Open", [
        f"CLonly: bool = False, modeFlag: {MODE}",
        f"sNdx: int, modeFlags: {MODE}",
        f"sNdx: int, camFileName: str, modeFlags: {MODE}"], (
        "Display the available boards and open the selected board for access", ":Parameters:",
        "- **CLonly** (:py:class:`bool`) - Only display available CameraLink boards. (Optional)",
        "- **modeFlag** (:py:class:`.BoardOpenOptions`) - Board access mode flags. (Optional)",
        *OPEN_TAIL,
        "Opens a board for access with the given Options.", ":Parameters:",
        "- **sNdx** (:py:class:`int`) -  /dev/video<Ndx> access.",
        "- **modeFlag** (:py:class:`.BoardOpenOptions`) -  Board access mode flags. (Optional)",
        *OPEN_TAIL,
        "Opens a board for access with the given Options, and load the given camera file.",
        "The environment variable ZENTREL_INSTALL_DIRS must be set if path does not contain a '/'. "
        "If path contains a '/' then the fileName is relative to the current directory. If path "
        "begins with '/' then it is absolute.",
        "If the path contains a '/' then the file name is case sensitive. \n", ":Parameters:",
        "- **sNdx** (:py:class:`int`) -  /dev/video<Ndx> access.",
        "- **camFileName** (:py:class:`str`) -  [path][mode@]fileName",
        "- **modeFlag** (:py:class:`.BoardOpenOptions`) -  Board access mode flags. (Optional)",
        *OPEN_TAIL)),
    ("clsBufferedAcquisition", "Close", [""],
     "\n       Closes the access to the board and frees all associated resources.\n        "),
    ("clsBufferedAcquisition", "GetAcqStatus", [""],
     "\n        Get the values of the Acquisition status flags.\n\n        :rtype: :py:class:`.AcqStatus`\n        "),
    # Registered without names: positional only.
    ("clsBufferedAcquisition", "GetBoardInfo", ["arg0: enumInquireParams"],
     "\n        Returns information about the board.\n\n        :param InquireParams brdInqVariable: "
     "The parameter to find the value of.\n        :rtype: int\n        :returns: Value for the "
     "inquired parameter.\n\n        "),
    ("clsBufferedAcquisition", "GetBoardNumber", [""],
     "\n        Returns the board number of the opened board only valid if opened by board number."
     "\n\n        :rtype: int\n        :returns: Board number\n\n        "),
    ("clsBufferedAcquisition", "getProperties", [""],
     "\n        Returns a `BoardProperties` object which holds information about the opened "
     "framegrabber.\n\n        :returns: `BoardProperties`.\n\n        "),
    ("clsBufferedAcquisition", "BufferSetup",
     ["numBuffers: int, xoffset: int = 0, yoffset: int = 0, xsize: int = 0, ysize: int = 0"], (
         "\n        Sets up the board for sequence or circular acquisition by allocating buffer memory "
         "and setting registers on the board based on the attached camera file at the time Setup is "
         "called.\n\n",
         "        :param int numBuffers: Number of buffers to allocate.\n",
         "        :param int ysize: (Linux only) - valid rows within frame buffer (Optional parameter).\n",
         "        :rtype: list\n", "        :returns: List of `numpy::ndarray`.\n        ")),
    ("clsBufferedAcquisition", "BufferSetupUser", [
        "bufArray: numpy.ndarray[numpy.uint8], numBuffers: int, xoffset: int = 0, yoffset: int = 0, "
        "xsize: int = 0, ysize: int = 0",
        "bufArray: numpy.ndarray[numpy.uint16], numBuffers: int, xoffset: int = 0, yoffset: int = 0, "
        "xsize: int = 0, ysize: int = 0"], (
        "acquisition of 8-bit images with buffer memory allocated by the user.", ":Parameters:",
        "\n          - **bufArray** (`numpy.ndarray`) - Numpy array to acquire the images into. Shape of "
        "ndarray should be {NumBuffers, YSize, XSize, NumChannels}, dtype = numpy.uint8.\n",
        "\n          - **ysize** (`int`) - (Linux only) - valid rows within frame buffer (Optional "
        "parameter).\n", ":Return Type:\n          py::list\n", ":Returns:\n          List of "
        "`numpy::ndarray` of the user allocated memory.\n",
        "acquisition of 10-, 12-, or 16-bit images with buffer memory allocated by the user.",
        "dtype = numpy.uint16.\n")),
    ("clsBufferedAcquisition", "BufferCleanup", [""], "\n       Unmap the allocated frame buffers.\n        "),
    ("clsBufferedAcquisition", "GetCaptureStatus", [""],
     "\n        Outputs the number of frames that have been captured and missed at the moment the "
     "function is called.\n\n        :rtype: list\n        :returns: a list of 2 elements containing "
     "the number of Captured frames at index 0, and the number of missed frames at index 1.\n        "),
    ("clsBufferedAcquisition", "WriteBuffer",
     ["fileName: str, bufferNumber: int, writeBufferOptions: int = 0"], (
         "Writes one buffer to a file on disk in the BMP, TIFF or RAW file format.\n\n",
         ":raises IndexError: Buffer Number greater than the number of buffers allocated.\n",
         ":raises ValueError: Invalid argument.\n        ")),
    # The second name carries the first buffer, the third the count.
    ("clsBufferedAcquisition", "WriteBuffers",
     ["fileName: str, bufferNumber: int, StartNum: int, writeBufferOptions: int = 0"], (
         "Writes multiple buffers to a file on disk in the BMP, TIFF or RAW file format.\n\n",
         ":param int StartNum: Specifies the first number to start the file names with. If StartNum "
         "= 5, the first file\n", 'name will be "XXXX00000005.BMP", but contain image data from '
         "buffer 0.\n", ":raises ValueError: Invalid argument.\n        ")),
    ("clsBufferedAcquisition", "ReadImageFiles", ["fileName: str, NumImages: int = 1"], (
        "Reads image files from disk into memory, that were saved with the `WriteBuffer` and "
        "`WriteBuffers` methods.\n\n", ":param int NumImages: The number of images to be read.\n",
        ":rtype: void.\n", ":raises RuntimeError: Image file dimensions don't match the Buffer "
        "dimensions.\n", ":raises RuntimeError: Unable to open TIFF file.\n        ")),
    # Registered without names: positional only.
    ("clsCircularAcquisition", "AqSetup", ["arg0: int"], (
        "\n        Sets up the board for acquisition into a circular buffer queue.\n\n",
        ":raises RuntimeError: Error setting up Acquisition.\n        ")),
    ("clsCircularAcquisition", "AqControl", ["cmd: AcqCommands, options: AcqControlOptions"], (
        "\n        Controls the circular acquisition system.\n        \n        :param AcqCommands cmd:",
        ":raises RuntimeError: Error executing control command.\n        ")),
    ("clsCircularAcquisition", "WaitForFrame", ["timeout: int"], (
        "Waits until there is a newly filled buffer. Returns when the buffer is filled, stopped,\n",
        "aborted, error occurs or when the clean up function is called.\n\n",
        "        :params int timeout: Timeout value in milliseconds.\n",
        ":raises RuntimeError: The queue is empty.\n        ")),
    ("clsCircularAcquisition", "AqCleanup", [""], (
        "Frees all resources used by the acquisition process. Makes sure the board is in a stable\n"
        "        state.\n\n", ":raises RuntimeError: Error cleaning up acquisition.\n        ")),
    ("clsSeqAcquisition", "AqControl", ["cmd: AcqCommands, options: AcqControlOptions"], (
        "\n        Controls the circular acquisition system.\n\n        :param AcqCommands cmd:",)),
    ("clsSeqAcquisition", "WaitSequenceDone", ["arg0: int"],
     "\n        Does an efficient wait for the sequence to be completely captured.\n        "),
    ("clsCircularAcquisition", "__init__", ["", "ErrorMode: ZTModule.BufferAcquisition.ErrorMode"], None),
    ("clsSeqAcquisition", "__init__", [""], None),
    ("clsBufferedAcquisition", "__init__", [""], None),
    ("BufferInfo", "__init__", [""], None),
]

# (class, property, read-only, documentation)
PROPERTIES = [
    ("clsBufferedAcquisition", "isBoardOpen", True,
     "\n        Check if the board is open.\n\n        :rtype: bool\n        :returns: TRUE if the board "
     "is open, FALSE otherwise\n\n        "),
    ("clsBufferedAcquisition", "isBufSetup", True,
     "\n        Check if the buffers are setup.\n\n        :rtype: bool\n        :returns: TRUE if the "
     "buffers are setup, FALSE otherwise\n\n        "),
    ("clsBufferedAcquisition", "isGn2", True,
     "\n        Check if the board is a Zentrel Gen 2 board or not.\n\n        :rtype: bool\n        "
     ":returns: TRUE if board is Gen 2, FALSE otherwise.\n\n        "),
    ("clsCircularAcquisition", "isAqSetup", True,
     "\n        Check if Acquisition is setup.\n\n        :rtype: bool\n        :returns: TRUE if the "
     "acquisition has been setup, FALSE otherwise\n\n        "),
    ("BufferInfo", "FrameCount", True, "The frame count of this buffer within the overall acquisition."),
    ("BufferInfo", "TimeStamp", True, "The system or board time at the instant of frame capture."),
    ("BufferInfo", "BufferNumber", True, "The index of this buffer in the buffer array."),
    ("BufferInfo", "NumLinesAcquired", True,
     "The number of lines acquired. Usually equals the buffer y-size/height."),
    ("BufferInfo", "NumItemsOnQueue", True, "The number of buffers still waiting on the queue."),
    ("BufferInfo", "CXPSrcTag", True, "The CXP frame buffer soruce tag."),
    ("BufferInfo", "CXPXOffset", True, "The CXP frame x-offset."),
    ("BufferInfo", "CXPYOffset", True, "The CXP frame y-offset."),
    ("BoardProperties", "InterfaceType", True, "Retreive the interface type of the board"),
    ("BoardProperties", "VFGNum", True, "Retreive the VFG number selected"),
    ("BoardProperties", "ModelName", True, "Retreive the Model Name of the board"),
    ("BoardProperties", "FamilyName", True, "Retreive the product family of the board"),
    ("AcqStatus", "Start", False,
     "\n        Returns the start status of acquisition. If Start is TRUE, the acquisition of image data to"
     "\n        buffers has started. If Start is FALSE, acquisition of image data has either been\n"
     "        stopped, never started, or aborted.\n\n        :type: bool\n        "),
    ("AcqStatus", "Stop", False,
     "\n       Returns the stop status of acquisition. If Stop is TRUE, acquisition of image data to\n"
     "        buffers has been stopped, aborted, or never started. When acquisition is stopped,\n"
     "        the last frame is fully acquired, then acquisition is stopped. If Stop is FALSE, image\n"
     "        data is being acquired.\n\n        :type: bool\n        "),
    ("AcqStatus", "Abort", False,
     "\n        Returns the abort status of acquisition. If Abort is TRUE, acquisition of image data to\n"
     "        buffers has been aborted. When acquisition is aborted, acquisition of data is stopped\n"
     "        immediately, not waiting for the last frame to be completely acquired. If Abort is\n"
     "        FALSE, acquisition has not been aborted.\n\n        :type: bool\n        "),
    ("AcqStatus", "Pause", False,
     "\n        Returns the pause status of acquisition. If Pause is TRUE, acquisition of image data to\n"
     "        buffers has been paused. If FALSE, acquisition has not been paused.\n\n"
     "        :type: bool\n        "),
    ("AcqStatus", "Cleanup", False,
     "\n        Returns the clean up status. If Cleanup is TRUE, QbSeqCleanUp or QbCircCleanUp has\n"
     "        been called. If FALSE, QbSeqCleanUp or QbCircCleanUp has not been called.\n\n"
     "        :type: bool\n        "),
    ("AcqStatus", "Unknown", False, "\n        Unknown status.\n\n        :type: bool\n        "),
]

CLASS_DOCS = {
    "clsBufferedAcquisition": None,
    "clsCircularAcquisition": (
        "\n        This class provides the ability to capture images into a circular queue using a "
        "Zentrel interface board.\n\n        **Inheritance Diagram:**\n\n        .. "
        "inheritance-diagram:: ZTModule.BufferAcquisition.clsCircularAcquisition\n           "
        ":top-classes: ZTModule.BufferAcquisition.clsBufferedAcquisition\n           :parts: -1\n\n        "),
    "clsSeqAcquisition": (
        "\n        This class provides the ability to acquire a sequence of images using a Zentrel "
        "interface board.\n\n        **Inheritance Diagram:**\n\n        .. inheritance-diagram:: "
        "ZTModule.BufferAcquisition.clsSeqAcquisition\n           :top-classes: "
        "ZTModule.BufferAcquisition.clsBufferedAcquisition, "
        "ZTModule.BufferAcquisition.clsCircularAcquisition\n           :parts: -1\n\n        "),
    "BufferInfo": "\n        Class  returning the buffer info for the WaitForFrameDone methods.\n\n        ",
    "BoardProperties": "\n        Class  returning the Board properties.\n\n        ",
    "AcqStatus": "\n        Struct holding the values of all the acquisition flags.\n\n        ",
}


def overload_parameters(cls, name):
    """The parameters after self of every overload, as pybind11 prints its signature lines."""
    found = re.findall(rf"^(?:\d+\. )?{name}\(self: [\w.]+(?:, )?(.*)\) -> ", getattr(cls, name).__doc__,
                       re.M)
    return found


@pytest.mark.parametrize("cls, name, parameters, doc", METHODS,
                         ids=[f"{c}.{n}" for c, n, _, _ in METHODS])
def test_method(cls, name, parameters, doc):
    c = getattr(BA, cls)
    assert name in vars(c)
    assert overload_parameters(c, name) == parameters
    text = getattr(c, name).__doc__
    if isinstance(doc, str):
        assert doc in text
    elif doc:
        at = 0
        for line in doc:
            found = text.find(line, at)
            assert found >= 0, f"{line!r} missing or out of order"
            at = found + len(line)


@pytest.mark.parametrize("cls, name, read_only, doc", PROPERTIES,
                         ids=[f"{c}.{n}" for c, n, _, _ in PROPERTIES])
def test_property(cls, name, read_only, doc):
    prop = vars(getattr(BA, cls))[name]
    assert isinstance(prop, property)
    assert prop.__doc__ == doc
    assert (prop.fset is None) == read_only


def test_class_order_of_members_and_documentation():
    assert list(vars(BA.clsBufferedAcquisition))[3:] == [
        "Open", "BufferSetup", "BufferSetupUser", "BufferCleanup", "Close", "GetAcqStatus",
        "GetCaptureStatus", "GetBoardInfo", "isBoardOpen", "isBufSetup", "GetBoardNumber",
        "SetTriggerMode", "GetTriggerMode", "GetTriggerPolarity", "SWTrigger", "GetExposureControl",
        "SetExposureControl", "WriteBuffer", "WriteBuffers", "ReadImageFiles", "CXPReadReg", "CXPReadData", "CXPWriteReg",
        "CXPWriteData", "RegName", "RegFieldWidth", "RegId", "RegPeek", "RegPoke", "getProperties",
        "isGn2"]
    assert list(vars(BA.clsCircularAcquisition))[3:] == [
        "AqSetup", "isAqSetup", "AqControl", "WaitForFrame", "AqCleanup"]
    assert list(vars(BA.clsSeqAcquisition))[3:] == ["AqControl", "WaitSequenceDone"]
    assert BA.clsCircularAcquisition.__bases__ == (BA.clsBufferedAcquisition,)
    assert BA.clsSeqAcquisition.__bases__ == (BA.clsCircularAcquisition,)
    for name, doc in CLASS_DOCS.items():
        assert getattr(BA, name).__doc__ == doc, name
    assert not hasattr(BA.clsBufferedAcquisition, "AqSetup")
    assert hasattr(BA.clsSeqAcquisition, "WaitForFrame")
    for name in ["ClearBuffers", "GPUDBufferSetup", "getNumBuffers", "getBuffer", "getBufArray",
                 "getBoardHandle", "AqSetupFlag"]:
        assert not hasattr(BA.clsSeqAcquisition, name), name


@pytest.mark.parametrize("call", [
    lambda: BA.BoardProperties(),
    lambda: BA.AcqStatus(),
    # Only the constructor without arguments is registered for the sequence class.
    lambda: BA.clsSeqAcquisition(BA.ErrorMode.ErIgnore),
    # Positional only.
    lambda: BA.clsBufferedAcquisition().GetBoardInfo(brdInqVariable=BA.InquireParams.Model),
    # An enum parameter takes only members of its enum.
    lambda: BA.clsCircularAcquisition(1),
    lambda: BA.clsBufferedAcquisition().Open(0, 1),
    lambda: BA.clsSeqAcquisition().WaitSequenceDone(timeout=100),
    lambda: BA.clsCircularAcquisition().AqControl(BA.AcqCommands.Start, 256),
], ids=["BoardProperties()", "AcqStatus()", "clsSeqAcquisition(ErIgnore)",
        "GetBoardInfo(keyword)", "clsCircularAcquisition(int)", "Open(int, int)",
        "WaitSequenceDone(keyword)", "AqControl(int options)"])
def test_refused_calls(call):
    with pytest.raises(TypeError):
        call()


def test_keyword_constructor_and_default_record():
    BA.clsCircularAcquisition(ErrorMode=BA.ErrorMode.ErIgnore)
    info = BA.BufferInfo()
    # No buffer: the number with all bits set.
    assert [getattr(info, p) for c, p, _, _ in PROPERTIES if c == "BufferInfo"] == [
        0, 0, 4294967295, 0, 0, 0, 0, 0]
