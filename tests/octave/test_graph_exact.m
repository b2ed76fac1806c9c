## Graph-backed handles on files as common tools write them, each frame's
## number drawn in its pixels: B-frames in AVI and MP4, Xvid-style AVI,
## Xvid AVI in packed bitstream (its placeholder chunks are no frames, nor
## what its last chunk holds back from the reference decoder),
## fragmented MP4, Matroska/WebM starting late, 30000/1001 fps, variable
## frame rate, a start offset, B-frames in MP4 without an edit list, MJPEG
## in QuickTime with the frame rate as track timescale, H.264 in AVI,
## MPEG-2 program and transport streams, bare MPEG-1/2 video, VP9 and AV1
## in IVF and YUV4MPEG (demuxers that cannot seek), VP9, AV1 and DNxHR in
## AVI and DNxHR in QuickTime (streams their demuxer leaves unnamed), an
## MP4 cut with its samples before the cut kept behind an edit list and
## transport streams cut inside a group of pictures. num_frames is
## ffprobe's frame count; frames 0, 1, the middle and the last, 30 reads
## in random order, every frame in order, in order after a jump, past the
## frame read ahead, the same frame twice, backwards, and two handles
## reading in order in turn are exactly the frames asked for. A size
## change mid-stream is an error that names the frame and both sizes; a
## file whose demuxer or decoder the engine lacks (here: ranked out of its
## choice, a GIF and a NUT file) says which.
function test_graph_exact ()
  frames = 40;
  x264 = "-c:v libx264 -preset ultrafast -crf 12 -g 12 -bf 2 -pix_fmt yuv420p";
  ## name, ffmpeg input rate, ffmpeg output options
  kinds = {
    "mpeg4-bframes.avi", "25",         "-c:v mpeg4 -bf 2 -g 12 -q:v 2"
    "mpeg4-bframes.mp4", "25",         "-c:v mpeg4 -bf 2 -g 12 -q:v 2"
    "xvid.avi",          "25",         "-c:v mpeg4 -vtag XVID -bf 2 -g 12 -q:v 2"
    "xvid-packed.avi",   "25",         "-c:v libxvid -bf 1 -g 12 -q:v 2"
    "fragmented.mp4",    "25",         [x264 " -movflags frag_keyframe+empty_moov"]
    "start3s.mkv",       "25",         [x264 " -output_ts_offset 3"]
    "start10s.webm",     "25",         "-c:v libvpx -deadline realtime -cpu-used 8 -b:v 2M -g 12 -output_ts_offset 10"
    "ntsc.mp4",          "30000/1001", x264
    "vfr.mkv",           "25",         ["-vf \"setpts='if(eq(N,0),0,PTS+0.5/TB)'\" -fps_mode passthrough " x264]
    "vfr.mp4",           "25",         ["-vf \"setpts='if(eq(N,0),0,PTS+0.5/TB)'\" -fps_mode passthrough " strrep(x264, "-bf 2", "-bf 0")]
    "offset.mp4",        "25",         [x264 " -output_ts_offset 0.1"]
    "noedit.mp4",        "25",         [x264 " -use_editlist 0"]
    "mjpeg.mov",         "25",         "-c:v mjpeg -q:v 2 -pix_fmt yuvj420p -video_track_timescale 25"
    "h264.avi",          "25",         x264
    "mpeg2.mpg",         "25",         "-c:v mpeg2video -q:v 2 -g 12 -bf 2 -f vob"
    "mpeg2.ts",          "25",         "-c:v mpeg2video -q:v 2 -g 12 -bf 2"
    "h264.ts",           "25",         x264
    "bare.m1v",          "25",         "-c:v mpeg1video -q:v 2 -g 12 -bf 2 -f mpeg1video"
    "bare.m2v",          "25",         "-c:v mpeg2video -q:v 2 -g 12 -bf 2 -f mpeg2video"
  };
  random_order = rand ("state");
  rand ("state", 20251224);
  restore = onCleanup (@() rand ("state", random_order));
  for n = 1:rows (kinds)
    [file, rate, options] = kinds{n, :};
    movex_ffmpeg_video (file, frames, 96, 64, rate, options);
    check_exact (file);
  endfor

  ## name, width, height, ffmpeg output options (at 25 frames/s); the odd
  ## and 4:2:2 sizes give YUV4MPEG's planes rows of their own lengths, and
  ## DNxHR takes no picture below 256x120.
  vp9 = "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 2M -g 12";
  dnxhr = "-c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p";
  sized = {
    "vp9.ivf",     96,  64, vp9
    "av1.ivf",     96,  64, "-c:v libaom-av1 -cpu-used 8 -b:v 2M -g 12"
    "yuv420.y4m",  97,  65, "-pix_fmt yuv420p"
    "yuv422.y4m",  98,  66, "-pix_fmt yuv422p"
    "vp9.avi",     96,  64, vp9
    "av1.avi",     96,  64, "-c:v libaom-av1 -cpu-used 8 -b:v 2M -g 12"
    "dnxhr.avi",  256, 128, dnxhr
    "dnxhr.mov",  256, 128, dnxhr
  };
  for n = 1:rows (sized)
    [file, width, height, options] = sized{n, :};
    movex_ffmpeg_video (file, frames, width, height, "25", options);
    check_exact (file);
  endfor

  ## What never becomes a picture is no frame: the samples before a cut
  ## that an edit list hides (-ss with -c copy), those after the edit's end,
  ## and a transport stream cut at a packet boundary inside a group of
  ## pictures, whose frame 0 is its first key frame. A cut at both ends
  ## starts its edit up to a group of pictures into the media, and its last
  ## pictures follow the last key frame. Frame k is ffmpeg's frame k.
  movex_ffmpeg_video ("whole.mp4", 120, 96, 64, "25", x264);
  movex_ffmpeg_video ("whole-h264.ts", frames, 96, 64, "25", [x264 " -x264-params repeat-headers=1"]);
  shorten_edit ("whole.mp4", "trimmed.mp4", 1980);  # 49.5 frames: the 50th starts inside the edit
  cuts = {
    "cut.mp4",       "ffmpeg -v error -nostdin -y -ss 1.7 -i whole.mp4 -c copy cut.mp4"
    "cut-both.mp4",  "ffmpeg -v error -nostdin -y -ss 2.3 -t 1.3 -i whole.mp4 -c copy cut-both.mp4"
    "cut-early.mp4", "ffmpeg -v error -nostdin -y -ss 0.3 -t 1.3 -i whole.mp4 -c copy cut-early.mp4"
    "trimmed.mp4",   "true"
    "cut-h264.ts",   "tail -c $(( $(stat -c %s whole-h264.ts) / 376 * 188 )) whole-h264.ts > cut-h264.ts"
    "cut-mpeg2.ts",  "tail -c $(( $(stat -c %s mpeg2.ts) / 376 * 188 )) mpeg2.ts > cut-mpeg2.ts"
  };
  for n = 1:rows (cuts)
    [status, output] = system ([cuts{n, 2} " 2>&1"]);
    movex_expect (status, 0, ["cannot make " cuts{n, 1} ": " output]);
    check_exact (cuts{n, 1}, ffmpeg_frame_ids (cuts{n, 1}));
  endfor

  ## An H.264 stream that ends in an access unit of only a delimiter and
  ## filler data, as some encoders end one: it becomes no picture and is no
  ## frame, on each route to the count (MP4 tables, Matroska blocks, the
  ## demuxing pass of a transport stream).
  movex_ffmpeg_video ("plain.h264", 30, 96, 64, "25",
                      "-c:v libx264 -preset ultrafast -crf 12 -g 12 -bf 0 -x264-params aud=1 -f h264");
  fid = fopen ("plain.h264", "a");
  fwrite (fid, [0 0 0 1 9 16, 0 0 0 1 12, 255 * ones(1, 20), 128], "uint8");
  fclose (fid);
  for container = {"mp4", "mkv", "ts"}
    file = ["filler." container{1}];
    [status, output] = system (sprintf ("ffmpeg -v error -nostdin -y -r 25 -i plain.h264 -c copy %s 2>&1", file));
    movex_expect (status, 0, ["cannot make " file ": " output]);
    check_exact (file, ffmpeg_frame_ids (file));
  endfor

  ## Packed bitstreams (a B-picture inside the chunk before it): the
  ## reference decoder decodes one picture per chunk and never shows what a
  ## last chunk still holds, with one B-frame or two in a row, whether a
  ## placeholder follows or another picture. Frame k is its frame k.
  packed = {
    "packed-bf1-41.avi", 41, "-c:v libxvid -bf 1 -g 12 -q:v 2"
    "packed-bf2-40.avi", 40, "-c:v libxvid -bf 2 -g 12 -q:v 2"
    "packed-bf2-41.avi", 41, "-c:v libxvid -bf 2 -g 12 -q:v 2"
    "packed-bf2-42.avi", 42, "-c:v libxvid -bf 2 -g 12 -q:v 2"
  };
  for n = 1:rows (packed)
    [file, count, options] = packed{n, :};
    movex_ffmpeg_video (file, count, 96, 64, "25", options);
    check_exact (file, ffmpeg_frame_ids (file));
  endfor

  ## Millisecond timestamps at 30 frames/s (GStreamer's WebM muxer): the
  ## frame before a key frame ends a little after the key frame starts, and
  ## a seek to the key frame (the middle frame, after frames 0 and 1) must
  ## not take that frame for it.
  remux_make_video ("vp8-30fps.webm", "webm-vp8-vorbis", 300, 96, 64, 30);
  check_exact ("vp8-30fps.webm");

  ## 20 frames at 64x48, then 20 at 96x64, in one MPEG-2 stream.
  movex_ffmpeg_video ("small.m2v", 20, 64, 48, "25", "-c:v mpeg2video -q:v 2 -g 10 -f mpeg2video");
  movex_ffmpeg_video ("large.m2v", 20, 96, 64, "25", "-c:v mpeg2video -q:v 2 -g 10 -f mpeg2video");
  system ("cat small.m2v large.m2v > resized.m2v");
  h = movexAttach ("resized.m2v");
  movex_expect (decode_frame_id (movexGrab (h, 19)), 19, "resized: last frame of the first size");
  try
    frame = movexGrab (h, 21);
    error ("resized: frame 21 was returned");
  catch e
    movex_expect (e.message, "movexGrab: cannot read frame 21 of the video: frame 21 is 96x64, but the video was opened at 64x48",
                  "resized: frame of the second size");
  end_try_catch
  movexRelease (h);

  missing = {
    "tsdemux:NONE",                                    "no demuxer for video/mpegts"
    "avdec_mpeg2video:NONE,mpeg2dec:NONE,avdec_mpegvideo:NONE", "no decoder for video/mpeg"
  };
  for n = 1:rows (missing)
    setenv ("GST_PLUGIN_FEATURE_RANK", missing{n, 1});
    [~, out] = movex_child ("try; movexAttach ('mpeg2.ts'); disp ('opened'); catch e; disp (e.message); end", 60);
    unsetenv ("GST_PLUGIN_FEATURE_RANK");
    movex_expect (index (out, ["movexAttach: cannot play 'mpeg2.ts': " missing{n, 2}]) == 1, true,
                  sprintf ("without %s: %s", missing{n, 1}, out));
  endfor

  ## The engine's only GIF demuxer never ends its stream: an animated GIF
  ## is refused at once (the child's time limit would catch a stall).
  [status, output] = system ("ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=64x48:rate=10:duration=1 anim.gif");
  movex_expect (status, 0, ["cannot make anim.gif: " output]);
  [~, out] = movex_child ("try; movexAttach ('anim.gif'); disp ('opened'); catch e; disp (e.message); end", 15);
  movex_expect (index (out, "movexAttach: cannot play 'anim.gif': no demuxer for image/gif") == 1, true, ["GIF: " out]);
  ## So does the engine's only NUT demuxer: a NUT file is refused the same way.
  movex_ffmpeg_video ("mpeg4.nut", 10, 96, 64, "25", "-c:v mpeg4 -q:v 2");
  [~, out] = movex_child ("try; movexAttach ('mpeg4.nut'); disp ('opened'); catch e; disp (e.message); end", 15);
  movex_expect (index (out, "movexAttach: cannot play 'mpeg4.nut': no demuxer for application/x-gst-av-nut") == 1, true,
                ["NUT: " out]);
endfunction

## The frame ids of ffmpeg's decode of `file`, in its order.
## A copy of the MP4 SOURCE as DESTINATION whose one edit (a version 0
## elst) lasts MILLISECONDS (the movie's timescale is ffmpeg's 1000): an
## edit that ends before the samples do.
function shorten_edit (source, destination, milliseconds)
  fid = fopen (source, "r");
  bytes = fread (fid, Inf, "uint8=>uint8")';
  fclose (fid);
  movie = strfind (char (bytes), "mvhd");
  movex_expect (double (swapbytes (typecast (bytes(movie + 16:movie + 19), "uint32"))), 1000, [source ": movie timescale"]);
  at = strfind (char (bytes), "elst");
  movex_expect (numel (at), 1, [source ": one edit list"]);
  movex_expect (double (bytes(at + 4)), 0, [source ": a version 0 edit list"]);
  bytes(at + 12:at + 15) = typecast (swapbytes (uint32 (milliseconds)), "uint8");
  fid = fopen (destination, "w");
  fwrite (fid, bytes, "uint8");
  fclose (fid);
endfunction

function ids = ffmpeg_frame_ids (file)
  [~, size_text] = system (sprintf ("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '%s'", file));
  dims = sscanf (size_text, "%d,%d");
  frames = remux_frames (file, dims(1), dims(2));
  ids = zeros (1, size (frames, 4));
  for k = 1:numel (ids)
    ids(k) = decode_frame_id (frames(:, :, :, k));
  endfor
endfunction

## Frame k of `file` is the frame of id ids(k + 1) (by default k).
function check_exact (file, ids = [])
  [status, output] = system (sprintf (["ffprobe -v error -count_frames -select_streams v:0 " ...
                                       "-show_entries stream=nb_read_frames -of csv=p=0 '%s'"], file));
  counted = str2double (strtok (output, ",\n"));
  h = movexAttach (file);
  bytes = typecast (h, "uint8");
  frames = double (typecast (bytes(0x88 + (1:8)), "int64"));
  movex_expect ([status frames], [0 counted], [file ": num_frames against ffprobe's count"]);
  last = frames - 1;
  if (isempty (ids))
    ids = 0:last;
  endif
  j = randi ([0 last - 8]);
  wanted = [0 1 fix(frames / 2) last randi([0 last], 1, 30) 0:last j:j+3 j+5 j+6 j+6 j+5:-1:j+1];
  got = -ones (size (wanted));
  for i = 1:numel (wanted)
    try
      got(i) = decode_frame_id (movexGrab (h, wanted(i)));
    catch e
      error ("%s: %s (reads %s)", file, e.message, mat2str (wanted(1:i)));
    end_try_catch
  endfor
  movex_expect (got, ids(wanted + 1), [file ": frames 0, 1, middle, last, 30 random, all in order, " ...
                              "in order after a jump, past the frame read ahead, again, backwards"]);
  ## Two handles on the file, each reading in order, in turn.
  other = movexAttach (file);
  turns = [0:last; mod((0:last) + fix (frames / 2), frames)];
  got = -ones (size (turns));
  for i = 1:columns (turns)
    got(1, i) = decode_frame_id (movexGrab (h, turns(1, i)));
    got(2, i) = decode_frame_id (movexGrab (other, turns(2, i)));
  endfor
  movex_expect (got, ids(turns + 1), [file ": two handles reading in order in turn"]);
  movexRelease (other);
  movexRelease (h);
endfunction
