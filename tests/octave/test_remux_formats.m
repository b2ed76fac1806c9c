## movexRemux on real videos of each container and codec family: the AVI
## holds uncompressed 24-bit video of the source's size and frame count,
## frame k of it is frame k of the source, byte for byte what a plain
## GStreamer pipeline writes, nothing is printed or returned, and the input
## is left as it was. All conversions run in one session, so
## each after the first is a repeated conversion in the same host.
function test_remux_formats ()
  ## The H.264 kind needs the libav plugin set: without it this fails.
  ## A width of 162 makes rows of 486 bytes, which AVI pads to 488.
  cases = {
    "webm-vp8-vorbis",    160, 120
    "ogg-theora-vorbis",  160, 120
    "mp4-h264-aac",       162, 120
    "mp4-vp9",            162, 90
    "avi-mjpeg",          160, 120
    "m1v-mpeg1",          160, 120
    ## Streams the AVI does not hold never fail the conversion.
    "mov-h264-subtitles",     160, 120
    "mov-h264-unknown-audio", 160, 120
  };
  frames = 30;
  for k = 1:rows (cases)
    [kind, width, height] = cases{k, :};
    input = ["source-" kind];
    output = ["converted-" kind ".avi"];
    remux_make_video (input, kind, frames, width, height, 25);
    source = remux_video_info (input);
    movex_expect (source.frames, frames, [kind ": frames of the source"]);
    digest = hash ("md5", fileread (input));

    [printed, message, result] = movex_capture (@() movexRemux (input, output), 0);
    movex_expect ({printed, message, result}, {"", "", []}, [kind ": console, error, result"]);
    movex_expect (hash ("md5", fileread (input)), digest, [kind ": input after the conversion"]);

    ## The threads of the conversion change nothing: the bytes are those a
    ## plain one-thread pipeline of the same elements writes, where rows
    ## need no padding (which that pipeline leaves as its memory held it);
    ## padded, they are the same in every conversion.
    if (mod (3 * width, 4) == 0)
      reference = ["reference-" kind ".avi"];
      ## gst-launch now and then stalls at preroll on a file with an
      ## unlinked audio stream (Ogg): it gets a time limit and three tries.
      for attempt = 1:3
        [status, text] = system (sprintf (["timeout 60 gst-launch-1.0 -q filesrc location=%s ! decodebin ! ", ...
                                           "videoconvert ! video/x-raw,format=BGR ! avimux ! filesink location=%s"],
                                          input, reference));
        if (status != 124)
          break;
        endif
      endfor
      movex_expect (status, 0, [kind ": the reference pipeline: " text]);
    else
      reference = ["again-" kind ".avi"];
      movexRemux (input, reference);
    endif
    movex_expect (hash ("md5", fileread (output)), hash ("md5", fileread (reference)),
                  [kind ": the AVI against " reference]);
    info = remux_video_info (output);
    movex_expect ({info.streams, info.codec, info.pix_fmt, info.width, info.height, info.frames},
                  {1, "rawvideo", "bgr24", width, height, frames}, [kind ": the AVI as ffprobe reads it"]);
    converted = remux_frames (output, width, height);
    original = remux_frames (input, width, height);
    numbers = arrayfun (@(i) decode_frame_id (converted(:, :, :, i)), 1:frames);
    movex_expect (numbers, 0:frames - 1, [kind ": frame numbers in the AVI"]);
    ## Against another decoder of the same source: only rounding of the
    ## colour conversion may differ (a swapped channel or a flipped or
    ## shifted picture is far off).
    for i = 1:frames
      difference = mean (abs (double (converted(:, :, :, i)(:)) - double (original(:, :, :, i)(:))));
      if (difference > 3)
        error ("%s: frame %d differs from the source by %.2f on average", kind, i - 1, difference);
      endif
    endfor
  endfor

  ## An MP4 cut at both ends with -c copy: the AVI holds the frames ffmpeg
  ## shows of it, not the picture before the cut's edit nor fewer at its end.
  remux_make_video ("whole.mp4", "mp4-h264-aac", 120, 96, 64, 25);
  [status, text] = system ("ffmpeg -v error -nostdin -y -ss 2.3 -t 1.3 -i whole.mp4 -c copy cut.mp4 2>&1");
  movex_expect (status, 0, ["cannot cut whole.mp4: " text]);
  movexRemux ("cut.mp4", "cut.avi");
  ids = @(frames) arrayfun (@(i) decode_frame_id (frames(:, :, :, i)), 1:size (frames, 4));
  movex_expect (ids (remux_frames ("cut.avi", 96, 64)), ids (remux_frames ("cut.mp4", 96, 64)),
                "cut.mp4: frame numbers in the AVI against ffmpeg's");
endfunction
