// A generated camera file of GenICam-like nesting (categories of features with values, limits
// and attributes), for the camera-file benchmark and the fuzz seeds.
#pragma once

#include <string>

// About `features` features in categories nested three deep; each feature is one element
// with attributes and five children.
inline std::string ZTcamFileText(unsigned features)
{
	std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZTML Version=\"2\">\n"
	                   " <Camera Model=\"Generated\" Vendor=\"Zentrel\">\n";
	unsigned made = 0;
	for (unsigned top = 0; made < features; top++) {
		text += "  <Category Name=\"Group" + std::to_string(top) +
		        "\" Visibility=\"Beginner\">\n";
		for (unsigned sub = 0; sub < 8 && made < features; sub++) {
			text += "   <Category Name=\"Sub" + std::to_string(top) + "_" +
			        std::to_string(sub) + "\">\n";
			for (unsigned f = 0; f < 16 && made < features; f++, made++) {
				const std::string n = std::to_string(made);
				text += "    <Feature Name=\"Feature" + n +
				        "\" Type=\"Integer\" Access=\"RW\">\n"
				        "     <Value>" +
				        n +
				        "</Value>\n"
				        "     <Min>0</Min>\n"
				        "     <Max>" +
				        std::to_string(made * 7 + 100) +
				        "</Max>\n"
				        "     <Inc>1</Inc>\n"
				        "     <Description>Feature number " +
				        n +
				        " of the generated camera</Description>\n"
				        "    </Feature>\n";
			}
			text += "   </Category>\n";
		}
		text += "  </Category>\n";
	}
	return text + " </Camera>\n</ZTML>\n";
}
