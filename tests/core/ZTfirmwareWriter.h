// Writes firmware-file texts for tests, with CRCs computed here and optional faults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// CRC-16/KERMIT bit by bit (reflected 0x8408, start 0), apart from the library's table.
inline uint16_t ZTtestKermit(const std::string &text)
{
	uint16_t crc = 0;
	for (unsigned char c : text) {
		crc ^= c;
		for (int bit = 0; bit < 8; ++bit)
			crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
	}
	return crc;
}

struct tFirmwareText {
	std::string eol = "\n";
	std::vector<std::string> before;   // keyword lines ahead of ";HeadStart:"
	std::vector<std::string> header = {";FileFormat: 1", ";Product: Tessel", ";Selector: TS-A"};
	std::vector<uint8_t> bytes = {0, 255, 17};
	std::string body;                  // when set, stands for the formatted bytes
	int headDelta = 0, dataDelta = 0;  // added to the CRCs written
	std::vector<std::string> after;    // keyword lines after ";F1DataCRC:"

	// The bytes as the files hold them: right-aligned in three characters, 16 to a line.
	static std::string Format(const std::vector<uint8_t> &bytes, const std::string &eol)
	{
		std::string text;
		for (size_t i = 0; i < bytes.size(); ++i) {
			char field[8];
			std::snprintf(field, sizeof field, "%3u", unsigned(bytes[i]));
			text += field;
			if (i + 1 < bytes.size())
				text += ",";
			if (i % 16 == 15 || i + 1 == bytes.size())
				text += eol;
		}
		return text;
	}

	std::string Build() const
	{
		std::string text;
		for (const std::string &line : before)
			text += line + eol;
		std::string head = ";HeadStart:" + eol;
		for (const std::string &line : header)
			head += line + eol;
		std::string data = ";DataStart:" + eol + (body.empty() ? Format(bytes, eol) : body);
		text += head + ";HeadEnd:" + eol;
		text += ";F1HeadCRC: " + std::to_string(int(ZTtestKermit(head)) + headDelta) + eol;
		text += data + ";DataEnd:" + eol;
		text += ";F1DataCRC: " + std::to_string(int(ZTtestKermit(data)) + dataDelta) + eol;
		for (const std::string &line : after)
			text += line + eol;
		return text;
	}
};
