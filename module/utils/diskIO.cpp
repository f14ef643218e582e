// TIFF files of frame buffers through libtiff.
#include "module/utils/diskIO.h"

#include "ZTci.h"
#include "base/ZTboundedFile.h"

#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <filesystem>
#include <memory>

namespace
{

struct tGeometry {
	tCIU32 frames = 0, bpp = 0, xOffset = 0, ppr = 0, yOffset = 0, rpf = 0, stride = 0;

	bool read(tCIp h)
	{
		return CiBufferInterrogate(h, &frames, &bpp, &xOffset, &ppr, &yOffset, &rpf,
		                           &stride) == kCIEnoErr;
	}
	tCIU32 bytesPerPixel() const { return bpp == 36 ? 6 : (bpp + 7) / 8; }
	// Rows that hold every pixel in a whole container of bytes.
	bool unpacked() const { return tCIU64(stride) >= tCIU64(ppr) * bytesPerPixel(); }
	// What the file declares: the container where the depth does not fill it.
	tCIU32 bitsPerSample() const { return unpacked() ? 8 * bytesPerPixel() : bpp; }
};

struct tTiffCloser {
	void operator()(TIFF *file) const { TIFFClose(file); }
};
using tTiffFile = std::unique_ptr<TIFF, tTiffCloser>;

// The Deflate code the files carry is libtiff's legacy one, which it warns about on every write.
int quietWarnings(TIFF *, void *, const char *, const char *, va_list)
{
	return 1;
}

struct tTiffOptions {
	tTiffOptions() : options(TIFFOpenOptionsAlloc())
	{
		TIFFOpenOptionsSetWarningHandlerExtR(options, quietWarnings, nullptr);
	}
	~tTiffOptions() { TIFFOpenOptionsFree(options); }
	TIFFOpenOptions *options;
};

TIFF *createTiff(const std::string &fileName)
{
	tTiffOptions o;
	return TIFFOpenExt(fileName.c_str(), "w", o.options);
}

// A file read by name goes through the bounded reader's checks first: libtiff's own open
// would wait on a FIFO for ever, with the board held. Read, never mapped ("m"): a file that
// another program cuts short while it is read would end this process with SIGBUS.
TIFF *openTiff(const std::string &fileName)
{
	cZTboundedFile checked(fileName.c_str(), kZTimageFileBytes);
	const int fd = checked.release();
	if (fd < 0)
		return nullptr;
	tTiffOptions o;
	TIFF *file = TIFFFdOpenExt(fd, fileName.c_str(), "rm", o.options);
	// A failed open leaves the descriptor with its caller; TIFFClose closes it otherwise.
	if (!file)
		::close(fd);
	return file;
}

bool isTiffExtension(const std::string &fileName)
{
	const std::string ext = std::filesystem::path(fileName).extension().string();
	return ext == ".TIF" || ext == ".TIFF" || ext == ".tif" || ext == ".tiff";
}

} // namespace

ZTIORC SaveOneTIFF(tCIp h, tCIU8 *buffer, const std::string &fileName, tCIU32 /*writeOptions*/)
{
	tTiffFile file(createTiff(fileName));
	if (!file)
		return IO_FILE_ERR;
	tGeometry g;
	if (!g.read(h))
		return IO_IMG_DIM_ERR;
	TIFF *tif = file.get();
	TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, g.ppr);
	TIFFSetField(tif, TIFFTAG_IMAGELENGTH, g.rpf);
	TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, g.bitsPerSample());
	TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
	TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
	TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
	TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
	TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
	for (tCIU32 r = 0; r < g.rpf; r++)
		if (TIFFWriteScanline(tif, buffer + tCIU64(r) * g.stride, r, 0) != 1)
			return IO_SAVE_ERR;
	// Deflate writes its last strip at close: a failure there is a failed save too.
	TIFF *last = file.release();
	if (TIFFFlush(last) != 1) {
		TIFFClose(last);
		return IO_SAVE_ERR;
	}
	TIFFClose(last);
	return IO_OK;
}

ZTIORC ReadOneTIFF(tCIp h, tCIU8 *buffer, const std::string &fileName)
{
	if (!isTiffExtension(fileName))
		return IO_FILE_FORMAT_ERR;
	tTiffFile file(openTiff(fileName));
	if (!file)
		return IO_FILE_ERR;
	TIFF *tif = file.get();
	uint32_t width = 0, length = 0;
	uint16_t bits = 1, samples = 1;
	TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
	TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
	TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
	TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
	tGeometry g;
	if (!g.read(h))
		return IO_IMG_DIM_ERR;
	const tCIU32 depth = tCIU32(bits) * samples;
	if (width != g.ppr || length != g.rpf || (depth != g.bpp && depth != g.bitsPerSample()))
		return IO_IMG_DIM_ERR;
	// A row of the file must fit the buffer's row, whatever the tags claim.
	if (TIFFScanlineSize64(tif) > uint64_t(g.stride))
		return IO_IMG_DIM_ERR;
	for (tCIU32 r = 0; r < length; r++)
		if (TIFFReadScanline(tif, buffer + tCIU64(r) * g.stride, r, 0) != 1)
			return IO_SAVE_ERR;
	return IO_OK;
}
