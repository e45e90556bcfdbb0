/* An object declared with the enumeration it is of (libcdio's
   "extern enum cdio_cd_enums {...} cdio_cd_enums;"). */
extern enum cd_enums {
    CD_MINS = 74,
    CD_SECS_PER_MIN = 60
} cd_enums;
int __stdcall cd_frames(int minutes);
