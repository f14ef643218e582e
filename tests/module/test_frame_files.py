# Frame buffers as TIFF files: the tags and pixels as libtiff reads them back, the numbered
# names, and the reader's refusals.
import ctypes
import ctypes.util
import os

import numpy as np
import pytest

from conftest import BA

ORVIK = 8

tiff = ctypes.CDLL(ctypes.util.find_library("tiff") or "libtiff.so.6")
tiff.TIFFOpen.restype = ctypes.c_void_p
tiff.TIFFOpen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
tiff.TIFFClose.argtypes = [ctypes.c_void_p]
tiff.TIFFReadScanline.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint16]
tiff.TIFFScanlineSize.argtypes = [ctypes.c_void_p]
tiff.TIFFScanlineSize.restype = ctypes.c_ssize_t
tiff.TIFFNumberOfDirectories.argtypes = [ctypes.c_void_p]

# Tag number, C type libtiff hands it out in.
TAGS = {"ImageWidth": (256, ctypes.c_uint32), "ImageLength": (257, ctypes.c_uint32),
        "BitsPerSample": (258, ctypes.c_uint16), "SamplesPerPixel": (277, ctypes.c_uint16),
        "Orientation": (274, ctypes.c_uint16), "PlanarConfiguration": (284, ctypes.c_uint16),
        "Compression": (259, ctypes.c_uint16), "PhotometricInterpretation": (262, ctypes.c_uint16)}


def read_tiff(path):
    """The tags of TAGS and the rows of a TIFF file, as libtiff reads them."""
    f = tiff.TIFFOpen(str(path).encode(), b"r")
    assert f, path
    try:
        tags = {}
        for name, (number, ctype) in TAGS.items():
            value = ctype()
            tiff.TIFFGetField.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.POINTER(ctype)]
            assert tiff.TIFFGetField(f, number, ctypes.byref(value)) == 1, name
            tags[name] = value.value
        assert tiff.TIFFNumberOfDirectories(f) == 1
        row = ctypes.create_string_buffer(tiff.TIFFScanlineSize(f))
        rows = []
        for r in range(tags["ImageLength"]):
            assert tiff.TIFFReadScanline(f, row, r, 0) == 1
            rows.append(row.raw)
        return tags, b"".join(rows)
    finally:
        tiff.TIFFClose(f)


def opened(camera_file="orvikCL.ztml", buffers=5):
    a = BA.clsBufferedAcquisition()
    a.Open(ORVIK, camera_file)
    views = a.BufferSetup(buffers)
    return a, views


def raw(view):
    return view.reshape(-1).view(np.uint8)


def fill(views, seed=1):
    rng = np.random.default_rng(seed)
    for v in views:
        raw(v)[:] = rng.integers(0, 256, raw(v).size, np.uint8)


# Camera file and the bits per sample the file declares: the container for unpacked deep pixels,
# so a 12-bit frame keeps every byte of its rows.
DEPTHS = {"orvikCL.ztml": 8, "bits12.ztml": 16, "bits24.ztml": 24, "bits36.ztml": 48}


@pytest.mark.parametrize("camera_file", DEPTHS)
def test_written_file_reads_back_with_libtiff(sim, tmp_path, camera_file):
    a, views = opened(camera_file, 2)
    fill(views)
    a.WriteBuffer(str(tmp_path / "frame.tiff"), 1)
    tags, pixels = read_tiff(tmp_path / "frame.tiff")
    assert tags == {"ImageWidth": 640, "ImageLength": 480, "BitsPerSample": DEPTHS[camera_file],
                    "SamplesPerPixel": 1, "Orientation": 1, "PlanarConfiguration": 1,
                    "Compression": 32946, "PhotometricInterpretation": 1}
    assert pixels == raw(views[1]).tobytes()

    # Read back into the other buffer: the same bytes.
    saved = raw(views[1]).copy()
    os.rename(tmp_path / "frame.tiff", tmp_path / "frame0.tiff")
    a.ReadImageFiles(str(tmp_path / "frame0.tiff"), 1)
    assert np.array_equal(raw(views[0]), saved)
    a.Close()


def test_numbered_files_are_written_and_read_in_the_given_directory(sim, tmp_path):
    a, views = opened()
    fill(views)
    a.WriteBuffers(str(tmp_path / "run.tif"), 2, 3)
    assert sorted(os.listdir(tmp_path)) == [f"run0000000{i}.tif" for i in (2, 3, 4)]
    for i in (2, 3, 4):
        assert read_tiff(tmp_path / f"run0000000{i}.tif")[1] == raw(views[i]).tobytes()
    expected = [raw(views[i]).copy() for i in (2, 3, 4)]
    for v in views:
        v[...] = 0
    a.ReadImageFiles(str(tmp_path / "run00000002.tif"), 3)
    assert all(np.array_equal(raw(views[k]), expected[k]) for k in range(3))
    assert not raw(views[3]).any()
    a.Close()


def test_number_part_runs_from_the_first_digit(sim, tmp_path):
    a, views = opened()
    fill(views)
    a.WriteBuffer(str(tmp_path / "r00000000002.tif"), 4)
    expected = raw(views[4]).copy()
    a.ReadImageFiles(str(tmp_path / "r2un00000002.tif"), 1)
    assert np.array_equal(raw(views[0]), expected)
    a.ReadImageFiles(str(tmp_path / "r2un00000002.tif"), 0)
    a.Close()


# Call, exception, text; nothing may be written by a refused call.
REFUSED = [
    (lambda a, d: a.WriteBuffers(f"{d}/run.tif", 3, 3), ValueError,
     "Start buffer Index and/or number of buffers out of range."),
    (lambda a, d: a.WriteBuffers(f"{d}/run.tif", 5, 1), ValueError,
     "Start buffer Index and/or number of buffers out of range."),
    (lambda a, d: a.WriteBuffers(f"{d}/run.tif", 0, 0), ValueError,
     "The number of buffers must be greater than zero."),
    (lambda a, d: a.WriteBuffers(f"{d}/run.png", 0, 1), ValueError,
     "Unsupported Image file extension. Currently supported formats: TIFF."),
    (lambda a, d: a.WriteBuffer(f"{d}/frame.png", 0), ValueError,
     "Unsupported Image file extension. Currently supported formats: TIFF."),
    (lambda a, d: a.WriteBuffer(f"{d}/frame.tif", 5), RuntimeError, "Buffer number out of range."),
    (lambda a, d: a.WriteBuffer(f"{d}/none/frame.tif", 0), RuntimeError, "Error opening file."),
    (lambda a, d: a.ReadImageFiles(f"{d}/run.tif", 1), IndexError, None),
    (lambda a, d: a.ReadImageFiles(f"{d}/run.tif", 0), IndexError, None),
    (lambda a, d: a.ReadImageFiles(f"{d}/run99999999999.tif", 1), IndexError, None),
    (lambda a, d: a.ReadImageFiles(f"{d}/run00000002.Tif", 1), ValueError,
     "Unsupported Image file extension. Currently supported formats: TIFF."),
    (lambda a, d: a.ReadImageFiles(f"{d}/run00000002.tif", 1), RuntimeError,
     "Unable to open TIFF file."),
    (lambda a, d: a.ReadImageFiles(f"{d}/run00000002.tif", 6), ValueError,
     "Number of images to be read is greater than the number of buffers allocated."),
]


@pytest.mark.parametrize("call, error, text", REFUSED)
def test_refusals(sim, tmp_path, call, error, text):
    a, views = opened()
    with pytest.raises(error) as refused:
        call(a, tmp_path)
    if text is not None:
        assert str(refused.value) == text
    assert os.listdir(tmp_path) == []
    a.Close()


def test_mixed_case_extension_is_written(sim, tmp_path):
    a, views = opened()
    a.WriteBuffer(str(tmp_path / "frame.Tif"), 0)
    assert read_tiff(tmp_path / "frame.Tif")[0]["ImageWidth"] == 640
    a.Close()


def test_state_refusals():
    a = BA.clsBufferedAcquisition()
    for call in (lambda: a.WriteBuffer("f.tif", 0), lambda: a.WriteBuffers("f.tif", 0, 1),
                 lambda: a.ReadImageFiles("f00.tif", 1)):
        with pytest.raises(RuntimeError, match=r"^Board not open\.$"):
            call()


def test_state_refusals_without_buffers(sim):
    a = BA.clsBufferedAcquisition()
    a.Open(ORVIK, "orvikCL.ztml")
    for call, text in ((lambda: a.WriteBuffer("f.tif", 0), "Buffers not setup."),
                       (lambda: a.WriteBuffers("f.tif", 0, 1), "Buffers not setup."),
                       (lambda: a.ReadImageFiles("f00.tif", 1), "Buffers not allocated.")):
        with pytest.raises(RuntimeError) as refused:
            call()
        assert str(refused.value) == text
    a.Close()


def test_file_of_other_dimensions_leaves_the_buffer_untouched(sim, tmp_path):
    a, views = opened("orvikCL.ztml")
    a.WriteBuffer(str(tmp_path / "img00.tif"), 0)
    a.Close()
    for camera_file in ("bits12.ztml", "bits24.ztml"):
        a, views = opened(camera_file)
        raw(views[0])[:] = 0x5A
        with pytest.raises(ValueError, match="^Image file dimensions don't match the Buffer dimensions$"):
            a.ReadImageFiles(str(tmp_path / "img00.tif"), 1)
        assert (raw(views[0]) == 0x5A).all()
        a.Close()


# A file cut short cannot be opened; one whose image data are damaged fails at the first row
# that does not decode, instead of reporting success over a half-read buffer.
@pytest.mark.parametrize("damage", ["truncated", "rows damaged"])
def test_damaged_file_fails(sim, tmp_path, damage):
    a, views = opened()
    fill(views)
    a.WriteBuffer(str(tmp_path / "img00.tif"), 0)
    size = os.path.getsize(tmp_path / "img00.tif")
    with open(tmp_path / "img00.tif", "r+b") as f:
        if damage == "truncated":
            f.truncate(size // 2)
        else:
            f.seek(64)  # inside the first strip, written right after the header
            f.write(b"\xff" * 4096)
    with pytest.raises(RuntimeError) as failed:
        a.ReadImageFiles(str(tmp_path / "img00.tif"), 1)
    assert str(failed.value) == ("Unable to open TIFF file." if damage == "truncated" else "Unknown error.")
    a.Close()
