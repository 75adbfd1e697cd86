// The factory pack's files as every pack version shipped them, written by
// scripts/make-pack-presets.py: when the pack changes it raises presetPackVersion and adds the new
// version's lines after the older ones. A file in place that still holds an older version's bytes
// is then updated, and one the user changed is kept.

#include "PresetPackInstaller.h"

namespace vesk
{

const std::vector<ShippedPackFile>& shippedPackFiles()
{
    static const std::vector<ShippedPackFile> files {
        { 5, "VESK SPEED/Bass Anchor Scrub.xml", "3cc4a7945858b13ba05a701b29e429b1edfcd957b702034823b2e339f03b7698" },
        { 5, "VESK SPEED/Doppler Pass.xml", "6b4702da7f95daa15b8eb715f1b965c174929cc05d306680968781742061814f" },
        { 5, "VESK SPEED/Frozen Panorama.xml", "2fdadc279a200d782f3285e64ebe72fb10651745534892675cb9fa7bf907c0e9" },
        { 5, "VESK SPEED/Gear Ratchet.xml", "ccccc330ea2e002601ae4896dfe48f3957a40ef0ddade5fce381af9a9b0b39f0" },
        { 5, "VESK SPEED/Granular Dust.xml", "5109069c33d89b7bdbd3b5277031b0afba1753382c622dfc78e11017bda9193e" },
        { 5, "VESK SPEED/Half Speed Bloom.xml", "87e879a6942690f831b3901b7056bac13bde96132bd483de129daaf084113f50" },
        { 5, "VESK SPEED/Octave Ladder.xml", "6c8063384fbba27c5c5771e4bb012fc736b3701036068ed3d82a8a32edb9412c" },
        { 5, "VESK SPEED/Reverse Riser.xml", "b470425c2556c35b3ee0a4fd19e23ffc37684b6380c5bffd1de8f17a80f6deed" },
        { 5, "VESK SPEED/Reverse Sky.xml", "b6e5496fe5e9de9eed4701430700395b672ae3df6d445675821426052b9e328d" },
        { 5, "VESK SPEED/Scrub Choir.xml", "04785d78b94421ad93e6a2e72edec97c99e21d6966c94470bbc3cf396f01e778" },
        { 5, "VESK SPEED/Spectral Elastic.xml", "9dfe14c40e535ed39ca9b2add9a7e3ab911ba0bdb52cad1816760b0a5e73a398" },
        { 5, "VESK SPEED/Tape Halt.xml", "e5e008db0137727495ab4238636dbee9a0c09fe85563bcf587de02968a43913c" },
        { 5, "VESK SPEED/Tape Wow.xml", "e22bb7d622780dfbf95af2a2a5baa61f3d9576c1e1ade46d9a14fad5b83de043" },
    };

    return files;
}

} // namespace vesk
