// The texts of the trigger and exposure members and of ExposureControl and its enums.
#pragma once

namespace ZTdocs::bufAq
{

// Supplies docstrings as compile-time character arrays, which binding code can pass to pybind11
// wherever it takes a C string as documentation. Being inline constexpr, they have one definition
// however many sources include the header. Each starts with a line break followed by evenly
// indented reStructuredText, so Python's docstring cleanup can strip the common indentation. The
// compiler does not tie the names, types and units written here to the bindings, so a change there
// has to be repeated by hand.
inline constexpr char kSetTriggerMode[] =
    "\n        Sets the trigger mode for the acquisition engine.\n\n        :param TriggerModes triggerMode: The trigger mode to setup for acquisition.\n        :param TriggerPolarity triggerPolarity: Determines the polarity of the when the trigger should occur, on a rising or falling egde.\n\n        :rtype: void\n\n        ";
// The leading dot in the class reference lets Sphinx find TriggerModes by the end of its qualified
// name, so no module path is needed.
inline constexpr char kGetTriggerMode[] =
    "\n        Gets the trigger mode being used by the board.\n\n        :rtype: :py:class:`.TriggerModes`\n        :returns: The trigger mode being used by the board.\n        ";
inline constexpr char kGetTriggerPolarity[] =
    "\n        Gets the trigger polarity being used by the board.\n\n        :returns: TriggerPolarity - The trigger polarity being used by the board.\n        ";
inline constexpr char kSWTrigger[] =
    "\n        Issues a software trigger to the board.\n        ";
inline constexpr char kGetExposureControl[] =
    "\n        Retrieve the current configuration of the New Timing Generator (NTG) or the Timing Sequencer (TS), which is used to create waveforms to control the line/frame rate and exposure time of cameras. \n\n        :rtype: :py:class:`.ExposureControl`\n        :returns: The current NTG or TS configuration.        \n        ";
inline constexpr char kSetExposureControl[] =
    "\n        Configure the New Timing Generator (NTG) or the Timing Sequencer (TS), which is used to create waveforms to control the line/frame rate and exposure time of cameras. \n\n        :param ExposureControl exp: The :py:class:`.ExposureControl` struct.  \n        :rtype: void        \n        ";

inline constexpr char kExposureControl[] = "\n        Timing Sequencer (NTG) parameters.\n        ";
inline constexpr char kExposurePeriod[] =
    "\n        The current exposure period in milliseconds.\n\n        :type: float\n        ";
// The value is a time, not a frequency: 10 means 10 ms per line or frame, which is 100 per second.
inline constexpr char kLineFramePeriod[] =
    "\n        The current line/frame rate period in milliseconds.\n\n        :type: float\n        ";
// The compiler joins the two literals with nothing between them, so the space ending the first
// keeps "timing" and "generator" apart.
inline constexpr char kNTGTriggerMode[] = "\n        The current triggering mode for the timing "
                                          "generator.\n\n        :type: :py:class:`NTGTrigModes`\n        ";
inline constexpr char kAssertHigh[] =
    "\n        The current level of the timing generator output.\n\n        :type: bool\n        ";
inline constexpr char kOutputSignal[] = "\n        The current outputs that the waveform is being "
                                        "output on.\n\n        :type: int\n        ";

inline constexpr char kNTGTrigModes[] =
    "\n                Timing generator Trigger Modes Enum.\n\n                ";
inline constexpr char kNTGOutputSignal[] =
    "\n                Timing generator Output Enum.\n\n                ";

} // namespace ZTdocs::bufAq
