/*
 * Hands feature requests on to the tone stage after a range check, so that an unknown index never
 * reaches it.
 */
#include "audio/tone_mixer.h"

namespace rdl {

namespace {
// The index is passed on untranslated, which holds only while both enumerations agree.
static_assert(int{Treble} == int{ToneTreble} && int{Bass} == int{ToneBass} && int{Reverb} == int{ToneReverb} &&
                  int{Chorus} == int{ToneChorus},
              "the feature table and the stage count the features alike");
bool Known(int feature) {
    return feature >= 0 && feature < ToneFeatureCount;
}
}  // namespace

uint32_t ToneMixer::QueryFeature(int feature, int32_t& value) {
    // The caller's value stays as it was.
    if (!Known(feature)) return kNoSuchFeature;
    value = m_stage.Level(feature);
    return 0;
}

uint32_t ToneMixer::SetFeature(int feature, int32_t level) {
    if (!Known(feature)) return kNoSuchFeature;
    m_stage.SetLevel(feature, level);
    return 0;
}

}  // namespace rdl
