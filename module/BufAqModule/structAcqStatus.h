// structAcqStatus: the acquisition state flags as GetAcqStatus reads them.
#pragma once

struct structAcqStatus {
	bool Start = false;
	bool Stop = false;
	bool Abort = false;
	bool Pause = false;
	bool Cleanup = false;
	bool Unknown = false;
};
