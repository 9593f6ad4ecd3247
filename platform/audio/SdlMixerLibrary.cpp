/*
 * Ties each SDL_mixer function, by its exported name, to the pointer in the table through which
 * the audio code calls it.
 */
#include "platform/audio/SdlMixerLibrary.h"

namespace platform {

// The compiler cannot check a name against its field: Mix_Pause and Mix_Resume have the same
// signature and could be swapped unnoticed. A pointer added to the table needs a line here, or it
// stays null.
void SdlMixerLibrary::Bind(DynamicLibrary& lib, SdlMixerLibrary& a)
{
    lib.Bind("Mix_OpenAudio", a.OpenAudio);
    lib.Bind("Mix_CloseAudio", a.CloseAudio);
    lib.Bind("Mix_QuerySpec", a.QuerySpec);
    lib.Bind("Mix_AllocateChannels", a.AllocateChannels);
    lib.Bind("Mix_LoadWAV_RW", a.LoadWAV_RW);
    lib.Bind("Mix_FreeChunk", a.FreeChunk);
    lib.Bind("Mix_LoadMUS", a.LoadMUS);
    lib.Bind("Mix_FreeMusic", a.FreeMusic);
    lib.Bind("Mix_PlayChannel", a.PlayChannel);
    lib.Bind("Mix_HaltChannel", a.HaltChannel);
    lib.Bind("Mix_FadeOutChannel", a.FadeOutChannel);
    lib.Bind("Mix_Pause", a.Pause);
    lib.Bind("Mix_Resume", a.Resume);
    lib.Bind("Mix_Playing", a.Playing);
    lib.Bind("Mix_Volume", a.Volume);
    lib.Bind("Mix_PlayMusic", a.PlayMusic);
    lib.Bind("Mix_PauseMusic", a.PauseMusic);
    lib.Bind("Mix_ResumeMusic", a.ResumeMusic);
    lib.Bind("Mix_HaltMusic", a.HaltMusic);
    lib.Bind("Mix_PlayingMusic", a.PlayingMusic);
    lib.Bind("Mix_VolumeMusic", a.VolumeMusic);
}

} // namespace platform
