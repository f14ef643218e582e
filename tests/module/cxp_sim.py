# The simulated CoaXPress boards' controls of the module's tests: the control-channel packet
# log and the camera's memory.
import ctypes

from conftest import lib


class Packet(ctypes.Structure):
    _fields_ = [("time", ctypes.c_uint64), ("hostLink", ctypes.c_uint32),
                ("camera", ctypes.c_int32), ("words", ctypes.c_uint32), ("tag", ctypes.c_int32),
                ("command", ctypes.c_uint32), ("size", ctypes.c_uint32),
                ("address", ctypes.c_uint32), ("crcReceived", ctypes.c_uint32),
                ("crcComputed", ctypes.c_uint32), ("crcOk", ctypes.c_uint32),
                ("answer", ctypes.c_int32), ("replyCrc", ctypes.c_uint32),
                ("dataBytes", ctypes.c_uint32), ("raw", ctypes.c_uint32 * 16),
                ("data", ctypes.c_uint8 * 256)]


lib.ZTSimCXPAttachCamera.argtypes = [ctypes.c_uint, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
lib.ZTSimCXPPacketEntry.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.POINTER(Packet)]
lib.ZTSimCXPInjectFault.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_char_p, ctypes.c_uint32,
                                    ctypes.c_uint32, ctypes.c_int]
lib.ZTSimCXPPeek.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_uint32, ctypes.c_void_p,
                             ctypes.c_uint32]
lib.ZTSimCXPPoke.argtypes = lib.ZTSimCXPPeek.argtypes
lib.ZTSimCXPPeekRegister.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_uint32,
                                     ctypes.POINTER(ctypes.c_uint32)]


def packets(node):
    """The control-channel packets the simulator logged for node, oldest first."""
    out = []
    for k in range(lib.ZTSimCXPPacketCount(node)):
        p = Packet()
        assert lib.ZTSimCXPPacketEntry(node, k, ctypes.byref(p)) == 0
        out.append(p)
    return out
