## [movex_handle, info] = movexAttach (file): info tells what the handle
## holds. For a video file of each test kind: frame count, size and rate
## as ffprobe reads them (frames counted by decoding), the codec and
## container in the media engine's words (that of an elementary stream as
## its parser names it), the stream's exact rate; for RGB and Bayer frame
## stores: what was written. The layout is named, the file is given back as given,
## and movexGrab reads exactly info.frames frames.
function test_video_info ()
  ## kind, file extension, frames, width, height, fps, codec and container patterns
  kinds = {
    "webm-vp8-vorbis",   ".webm", 30, 64, 48, 30, '^VP8$',          '^WebM$'
    "ogg-theora-vorbis", ".ogg",  24, 80, 48, 24, '^Theora$',       '^Ogg$'
    "mp4-vp9",           ".mp4",  30, 96, 64, 25, '^VP9$',          '^MP4$'
    "mp4-h264-aac",      ".mp4",  36, 64, 48, 30, '^H\.264',        '^MP4$'
    "avi-mjpeg",         ".avi",  20, 50, 40, 15, 'JPEG',           '\(AVI\)$'
    "avi-raw",           ".avi",  25, 51, 36, 30, '^Uncompressed',  '\(AVI\)$'
  };
  for n = 1:rows (kinds)
    [kind, extension, frames, width, height, fps, codec, container] = kinds{n, :};
    file = [kind extension];
    remux_make_video (file, kind, frames, width, height, fps);
    probe = remux_video_info (file);
    movex_expect ([probe.frames probe.width probe.height probe.rate], [frames width height fps],
                  [kind ": the video as ffprobe reads it"]);
    [h, info] = movexAttach (file);
    movex_expect ({info.file, info.frames, info.width, info.height, info.source, info.pixel_layout},
                  {file, probe.frames, probe.width, probe.height, "media graph", "Planar"}, [kind ": info"]);
    movex_expect ([info.frame_rate info.duration], [probe.rate probe.frames / probe.rate],
                  sprintf ("%s: rate %.17g, duration %.17g", kind, info.frame_rate, info.duration));
    if (isempty (regexp (info.codec, codec, "once")) || isempty (regexp (info.container, container, "once")))
      error ("%s: codec '%s', container '%s'; expected /%s/ and /%s/", kind, info.codec, info.container,
             codec, container);
    endif
    check_frame_range (h, info, kind);
    movexRelease (h);
  endfor

  ## The stream's own codec and its exact rational rate, and duration =
  ## frames / rate: file, ffmpeg input rate, output options, the rate as
  ## numerator and denominator, codec and container patterns. VP9 in AVI
  ## states no rate to the engine: its mean over the length stands in.
  vp9 = "-c:v libvpx-vp9 -deadline realtime -cpu-used 8";
  streams = {
    "bare.m2v",  "25",         "-c:v mpeg2video -q:v 2 -f mpeg2video", 25,    1,    '^MPEG-2 Video', '^MPEG-2 Video'
    "bare.m1v",  "25",         "-c:v mpeg1video -q:v 2 -f mpeg1video", 25,    1,    '^MPEG-1 Video', '^MPEG-1 Video'
    "ntsc.mp4",  "30000/1001", "-c:v libx264 -preset ultrafast",       30000, 1001, '^H\.264',      '^MP4$'
    "30fps.mp4", "30",         "-c:v libx264 -preset ultrafast",       30,    1,    '^H\.264',      '^MP4$'
    "vp9.ivf",   "25",         vp9,                                    25,    1,    '^VP9$',         '^IVF$'
    "vp9.avi",   "30",         vp9,                                    30,    1,    '^VP9$',         '\(AVI\)$'
  };
  for n = 1:rows (streams)
    [file, rate, options, numerator, denominator, codec, container] = streams{n, :};
    movex_ffmpeg_video (file, 45, 96, 64, rate, options);
    [h, info] = movexAttach (file);
    movex_expect ([info.frames info.frame_rate info.duration],
                  [45 numerator / denominator 45 * denominator / numerator],
                  sprintf ("%s: frames, rate %.17g, duration %.17g", file, info.frame_rate, info.duration));
    if (isempty (regexp (info.codec, codec, "once")) || isempty (regexp (info.container, container, "once")))
      error ("%s: codec '%s', container '%s'; expected /%s/ and /%s/", file, info.codec, info.container, codec,
             container);
    endif
    movexRelease (h);
  endfor

  rgb = uint8 (randi ([0 255], 5, 7, 3, 4));
  bayer = uint16 (randi ([0 1023], 6, 4, 3));
  movexStoreWrite ("rgb.store", rgb);
  movexStoreWrite ("bayer.store", bayer);
  ## file, layout, frames, width, height, codec, layout name
  stores = {
    "rgb.store",   0, 4, 7, 5, "RGB",   "Planar"
    "rgb.store",   1, 4, 7, 5, "RGB",   "Rgb"
    "bayer.store", 2, 3, 4, 6, "Bayer", "Bgr"
    "bayer.store", 0, 3, 4, 6, "Bayer", "Planar"
  };
  for n = 1:rows (stores)
    [file, layout, frames, width, height, codec, layout_name] = stores{n, :};
    label = sprintf ("%s layout %d", file, layout);
    [h, info] = movexAttach (file, layout);
    expected = struct ("file", file, "frames", frames, "frame_rate", 30, "width", width, "height", height,
                       "duration", frames / 30, "source", "frame store", "codec", codec,
                       "container", "frame store", "pixel_layout", layout_name, "colour_matrix", "",
                       "colour_range", "", "rotation", 0);
    movex_expect (fieldnames (info), fieldnames (expected), [label ": fields"]);
    movex_expect (struct2cell (info), struct2cell (expected), [label ": info"]);
    check_frame_range (h, info, label);
    movexRelease (h);
  endfor
endfunction

## The last frame is info.frames - 1: it is read, info.frames is not.
function check_frame_range (h, info, label)
  movex_expect (size (movexGrab (h, info.frames - 1)), [info.height info.width 3], [label ": last frame"]);
  [~, ~, past] = movex_capture (@() movexGrab (h, info.frames), 1);
  movex_expect (size (past), [0 0], [label ": frame info.frames"]);
endfunction
