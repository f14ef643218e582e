// Writes first-generation camera files (M52): the fields in file order, the size and CRC last.
// Header-only, so that tests build their files with it as the sample generator does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct tZTm52Pair {
	uint32_t mask = 0;
	uint32_t value = 0;
};

// One camera file. Text fields hold at most their width (20 or 128 bytes); a text of the full
// width is stored without a NUL, a shorter one padded with NULs.
struct tZTm52File {
	static constexpr size_t kHeaderBytes = 18;
	static constexpr size_t kCtabOffset = 638; // where the CTAB count word starts
	static constexpr size_t kShort = 20, kLong = 128;
	static constexpr unsigned kRegisters = 28; // CON0 to CON27

	std::string m52 = "M52", make, model, mode, owner;
	uint32_t revision = 0, modelComp = 0, revComp = 0, aqTimeout = 0, format = 0;
	std::string flashMux, flashDcc;
	uint32_t pixBitDepth = 0, xSize = 0, ySize = 0;
	tZTm52Pair expMod;
	tZTm52Pair con[kRegisters];
	std::vector<tZTm52Pair> ctab, qtabModel;
	std::string comments;
	// Stands for every byte from the CTAB count on when set: counts that the reader takes
	// in its own way, or what follows them.
	std::optional<std::string> tail;

	std::vector<uint8_t> Build() const
	{
		std::vector<uint8_t> bytes = {0x52, 0x4F, 0x52, 0xE3};
		put16(bytes, 0x1234);
		put32(bytes, 0x12345678);
		put16(bytes, 0x0100);
		put32(bytes, 0); // size, sealed below
		put16(bytes, 0); // CRC
		for (const std::string *text : {&m52, &make})
			putText(bytes, *text, kShort);
		putText(bytes, model, kLong);
		putText(bytes, mode, kLong);
		putText(bytes, owner, kShort);
		for (uint32_t word : {revision, modelComp, revComp, aqTimeout, format})
			put32(bytes, word);
		putText(bytes, flashMux, kShort);
		putText(bytes, flashDcc, kShort);
		for (uint32_t word : {pixBitDepth, xSize, ySize})
			put32(bytes, word);
		putPair(bytes, expMod);
		for (const tZTm52Pair &pair : con)
			putPair(bytes, pair);
		if (tail) {
			bytes.insert(bytes.end(), tail->begin(), tail->end());
		} else {
			for (const std::vector<tZTm52Pair> *list : {&ctab, &qtabModel}) {
				put32(bytes, uint32_t(list->size()));
				for (const tZTm52Pair &pair : *list)
					putPair(bytes, pair);
			}
			bytes.insert(bytes.end(), comments.begin(), comments.end());
		}
		Seal(bytes);
		return bytes;
	}

	// Writes the size and CRC fields for the bytes as they are.
	static void Seal(std::vector<uint8_t> &bytes)
	{
		if (bytes.size() < kHeaderBytes)
			return;
		set32(bytes, 12, uint32_t(bytes.size()));
		const uint16_t crc =
		    Kermit(bytes.data() + kHeaderBytes, bytes.size() - kHeaderBytes);
		bytes[16] = uint8_t(crc);
		bytes[17] = uint8_t(crc >> 8);
	}

	// CRC-16/KERMIT bit by bit (reflected 0x8408, start 0).
	static uint16_t Kermit(const uint8_t *data, size_t length)
	{
		uint16_t crc = 0;
		for (size_t i = 0; i < length; ++i) {
			crc ^= data[i];
			for (int bit = 0; bit < 8; ++bit)
				crc =
				    (crc & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
		}
		return crc;
	}

	static void put16(std::vector<uint8_t> &bytes, uint16_t value)
	{
		bytes.push_back(uint8_t(value));
		bytes.push_back(uint8_t(value >> 8));
	}
	static void put32(std::vector<uint8_t> &bytes, uint32_t value)
	{
		for (int shift = 0; shift < 32; shift += 8)
			bytes.push_back(uint8_t(value >> shift));
	}
	static void set32(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
	{
		for (int k = 0; k < 4; ++k)
			bytes[at + size_t(k)] = uint8_t(value >> (8 * k));
	}
	static void putPair(std::vector<uint8_t> &bytes, const tZTm52Pair &pair)
	{
		put32(bytes, pair.mask);
		put32(bytes, pair.value);
	}
	static void putText(std::vector<uint8_t> &bytes, const std::string &text, size_t width)
	{
		for (size_t i = 0; i < width; ++i)
			bytes.push_back(i < text.size() ? uint8_t(text[i]) : 0);
	}
};
