// The voice table's calls into the kinds of sound, emitters and groups (Audio_VoiceKinds.h).
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_PlayQueue.h"
#include "audio/Audio_VoiceKinds.h"

constinit const AudioVoiceKinds g_AudioVoiceKinds = {
    Audio_ResolveStreamPath,   COggAudio_PlaySound,    COggAudio_StopChannel, COggAudio_PauseChannel,
    COggAudio_ResumeChannel,   COggAudio_PausePending, COggAudio_SeekChannel, COggAudio_ReadInfo,
    COggAudio_ChannelPosition, Audio_DrainQueue,       AudioGroup_IsLoaded,   Audio_EmitterAt,
    Emitter_AddVoice,          Emitter_RemoveVoice,
};
