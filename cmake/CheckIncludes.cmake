# Checks that quoted includes point the way the layout allows (run with cmake -P):
#   cmake -DROOT=<source tree> -P cmake/CheckIncludes.cmake
# A folder may include its own files, the public headers of include/ and what its row allows.
# Fails with one line per include against the direction.

if(NOT ROOT)
	message(FATAL_ERROR "CheckIncludes: ROOT not set")
endif()

# Folder -> what it may include besides itself and include/. Every room may include base/, the
# leaves below them all; base/ includes only include/. Sim may use the device seam: it is the
# process-wide service the simulator plugs into.
set(allow_base "")
set(allow_board/core "base/;logio/")
set(allow_board/iface "base/;board/core/")
set(allow_board/gen2 "base/;board/core/;PRD/;ZTML/")
set(allow_board/cxp "base/;board/core/;board/gen2/")
set(allow_board/gen1 "base/;board/core/")
set(allow_sim "base/;board/core/ZTdriverRequests.h;board/core/ZTdeviceSeam.h")
set(allow_standin "base/")
set(allow_logio "base/")
set(allow_PRD "base/")
set(allow_ZTML "base/")
# The module links our GenTL and display libraries and uses their public headers; it reads the
# driver's mapping unit, which places the frames of user memory, as the library does.
set(allow_module "base/;standin/ZTGTLUtil/ZTGTLUtil.h;standin/Pictora/Pictora.h;\
board/core/ZTdriverRequests.h;board/core/ZTdeviceSeam.h")
set(checked base board/core board/iface board/gen2 board/cxp board/gen1 logio PRD ZTML sim standin
	module)

set(violations "")
foreach(folder ${checked})
	if(NOT IS_DIRECTORY ${ROOT}/${folder})
		continue()
	endif()
	file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.hpp
		${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.c)
	foreach(src ${sources})
		# A stand-in library is its own room: standin/<library>/.
		set(own ${folder}/)
		if(folder STREQUAL "standin")
			string(REGEX MATCH "^standin/[^/]+/" own ${src})
		endif()
		get_filename_component(srcdir ${src} DIRECTORY)
		file(STRINGS ${ROOT}/${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
		foreach(line ${lines})
			string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${line}")
			if(NOT inc MATCHES "/")
				# A bare name is a neighbour or a public header.
				if(EXISTS ${ROOT}/${srcdir}/${inc} OR EXISTS ${ROOT}/include/${inc})
					continue()
				endif()
				list(APPEND violations "${src} includes ${inc}, which is neither beside it nor in include/")
				continue()
			endif()
			set(ok FALSE)
			foreach(prefix ${own} ${allow_${folder}})
				string(FIND "${inc}" "${prefix}" at)
				if(at EQUAL 0)
					set(ok TRUE)
				endif()
			endforeach()
			if(NOT ok)
				list(APPEND violations "${src} includes ${inc}, against the layout's direction")
			endif()
		endforeach()
	endforeach()
endforeach()

if(violations)
	# One plain line each (an error message would be re-wrapped), then the failure.
	message(NOTICE "Includes against the layout (see board/README.md):")
	foreach(v ${violations})
		message(NOTICE "  ${v}")
	endforeach()
	list(LENGTH violations n)
	message(FATAL_ERROR "${n} includes against the layout")
endif()
message(STATUS "Includes follow the layout")
