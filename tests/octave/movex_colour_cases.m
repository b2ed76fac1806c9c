## cases = movex_colour_cases (): the encodings whose colours graph-backed
## frames must share with ffmpeg's rgb24 decode, one row each:
##   name         file name (its extension picks the container)
##   size         picture size of the source
##   options      ffmpeg's output options
##   matrix       info.colour_matrix expected ('bt601' untagged, 'rgb' for
##                RGB coded as such)
##   range        info.colour_range expected
##   lossless     the file holds the source's YUV exactly: frames are
##                also held against the source frames
## Sources are ffmpeg's testsrc2 (sharp chroma edges, text, gradients).
## Grey levels are taken as they are (full range), as ffmpeg takes them;
## VP8 is BT.601 limited range whatever its container tags (its bitstream
## says so), as ffmpeg decodes it.
function cases = movex_colour_cases ()
  x264 = "-c:v libx264 -preset ultrafast -crf 16";
  x265 = "-c:v libx265 -preset ultrafast -x265-params log-level=none";
  vp9 = "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 2M";
  tag709 = "-colorspace bt709 -color_primaries bt709 -color_trc bt709";
  cases = {
    "h264-420.mp4",        "176x144",  [x264 " -pix_fmt yuv420p"],                                 "bt601", "limited", false
    "hevc-420.mp4",        "176x144",  [x265 " -pix_fmt yuv420p"],                                 "bt601", "limited", false
    "vp8.webm",            "176x144",  "-c:v libvpx -b:v 2M",                                      "bt601", "limited", false
    "vp9-420.webm",        "176x144",  [vp9 " -pix_fmt yuv420p"],                                  "bt601", "limited", false
    "av1.mkv",             "176x144",  "-c:v libaom-av1 -cpu-used 8 -crf 20 -pix_fmt yuv420p",     "bt601", "limited", false
    "vp9-rgb.webm",        "176x144",  [vp9 " -pix_fmt gbrp"],                                     "rgb",   "full",    false
    "av1-rgb.mkv",         "176x144",  "-c:v libaom-av1 -cpu-used 8 -crf 20 -pix_fmt gbrp",        "rgb",   "full",    false
    "mpeg2.mpg",           "176x144",  "-c:v mpeg2video -q:v 2",                                   "bt601", "limited", false
    "h264-422.mkv",        "176x144",  [x264 " -pix_fmt yuv422p"],                                 "bt601", "limited", false
    "h264-444.mkv",        "176x144",  [x264 " -pix_fmt yuv444p"],                                 "bt601", "limited", false
    "h264-420-10bit.mkv",  "176x144",  [x264 " -pix_fmt yuv420p10le"],                             "bt601", "limited", false
    "h264-422-10bit.mkv",  "176x144",  [x264 " -pix_fmt yuv422p10le"],                             "bt601", "limited", false
    "hevc-444-10bit.mkv",  "176x144",  [x265 " -pix_fmt yuv444p10le"],                             "bt601", "limited", false
    "vp9-444.webm",        "176x144",  [vp9 " -pix_fmt yuv444p"],                                  "bt601", "limited", false
    "vp9-420-10bit.webm",  "176x144",  [vp9 " -pix_fmt yuv420p10le"],                              "bt601", "limited", false
    "h264-interlaced.mkv", "176x144",  [x264 " -pix_fmt yuv420p -flags +ildct+ilme -x264-params tff=1"], "bt601", "limited", false
    "mpeg2-interlaced.mpg", "176x144", "-c:v mpeg2video -q:v 2 -flags +ildct+ilme -top 1",         "bt601", "limited", false
    "dv-pal.dv",           "720x576",  "-c:v dvvideo -pix_fmt yuv420p",                            "bt601", "limited", false
    "dv-ntsc.avi",         "720x480",  "-c:v dvvideo -pix_fmt yuv411p -r 30000/1001",              "bt601", "limited", false
    "h264-odd-444.mkv",    "175x143",  [x264 " -pix_fmt yuv444p"],                                 "bt601", "limited", false
    "mjpeg-odd.avi",       "175x143",  "-c:v mjpeg -q:v 2 -pix_fmt yuvj420p",                      "bt601", "full",    false
    "ffv1-odd-420.mkv",    "175x143",  "-c:v ffv1 -pix_fmt yuv420p",                               "bt601", "limited", true
    "ffv1-422.mkv",        "176x144",  "-c:v ffv1 -pix_fmt yuv422p",                               "bt601", "limited", true
    "ffv1-420-10bit.mkv",  "176x144",  "-c:v ffv1 -pix_fmt yuv420p10le",                           "bt601", "limited", true
    "h264-720-untagged.mp4", "1280x720", [x264 " -pix_fmt yuv420p"],                               "bt601", "limited", false
    "h264-bt709.mp4",      "176x144",  [x264 " -pix_fmt yuv420p " tag709],                         "bt709", "limited", false
    "h264-bt601-720.mp4",  "1280x720", [x264 " -pix_fmt yuv420p -colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m"], "bt601", "limited", false
    "h264-bt2020-10bit.mkv", "176x144", [x264 " -pix_fmt yuv420p10le -colorspace bt2020nc -color_primaries bt2020 -color_trc bt2020-10"], "bt2020", "limited", false
    "vp8-bt709.webm",      "176x144",  ["-c:v libvpx -b:v 2M -color_range pc " tag709],          "bt601", "limited", false
    "h264-full.mp4",       "176x144",  [x264 " -pix_fmt yuvj420p"],                                "bt601", "full",    false
    "h264-full-bt709.mkv", "176x144",  [x264 " -pix_fmt yuv420p -color_range pc " tag709],         "bt709", "full",    false
    ## Full range in MP4's colour description (nclx), as phones write it.
    "h264-full-bt601.mp4", "176x144",  [x264 " -pix_fmt yuvj420p -colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m"], "bt601", "full", false
    "h264-full-bt709.mp4", "176x144",  [x264 " -pix_fmt yuv420p -color_range pc " tag709],         "bt709", "full",    false
    "yuyv.avi",            "176x144",  "-c:v rawvideo -pix_fmt yuyv422",                           "bt601", "limited", true
    "uyvy-odd.mov",        "175x144",  "-c:v rawvideo -pix_fmt uyvy422",                           "bt601", "limited", true
    "grey.avi",            "176x144",  "-c:v rawvideo -pix_fmt gray",                              "bt601", "full",    true
    "v210.mov",            "176x144",  "-c:v v210",                                                "bt601", "limited", true
    "prores.mov",          "176x144",  "-c:v prores_ks",                                           "bt601", "limited", false
    "dnxhd.mov",           "1280x720", "-c:v dnxhd -b:v 90M -pix_fmt yuv422p",                     "bt709", "limited", false
  };
endfunction
