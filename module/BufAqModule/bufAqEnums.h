// The enums of the BufferAcquisition submodule, declared from the member tables of its texts.
#pragma once

#include "module/BufAqModule/bufAqDocs.h"

#include <cstdint>

// Plain enums, as the binding library gives arithmetic operators only to those; their
// enumerators share one scope, so no two are named alike.
#define ZT_BUFAQ_ENUMERATOR(cppName, pythonName, value, doc) cppName = value,

// Passed unchanged as the open flags of CiVFGopen.
enum OpenOptions : int32_t { ZT_BUFAQ_OPEN_OPTIONS(ZT_BUFAQ_ENUMERATOR) };
enum SetupOptions : int32_t { ZT_BUFAQ_SETUP_OPTIONS(ZT_BUFAQ_ENUMERATOR) };
enum ErrorMode : int32_t { ZT_BUFAQ_ERROR_MODE(ZT_BUFAQ_ENUMERATOR) };
enum InterfaceType : int32_t { ZT_BUFAQ_INTERFACE_TYPE(ZT_BUFAQ_ENUMERATOR) };
enum AcqControlOptions : int32_t { ZT_BUFAQ_ACQ_CONTROL_OPTIONS(ZT_BUFAQ_ENUMERATOR) };
enum AcqCommands : int32_t { ZT_BUFAQ_ACQ_COMMANDS(ZT_BUFAQ_ENUMERATOR) };
enum enumInquireParams : int32_t { ZT_BUFAQ_INQUIRE_PARAMS(ZT_BUFAQ_ENUMERATOR) };
enum WriteOptions : int32_t { ZT_BUFAQ_WRITE_OPTIONS(ZT_BUFAQ_ENUMERATOR) };
enum TriggerModes : int32_t { ZT_BUFAQ_TRIGGER_MODES(ZT_BUFAQ_ENUMERATOR) };
enum TriggerPolarity : int32_t { ZT_BUFAQ_TRIGGER_POLARITY(ZT_BUFAQ_ENUMERATOR) };

#undef ZT_BUFAQ_ENUMERATOR
