## movexRemux's argument checks: fewer than two paths, or a path that is
## not text, takes the usage path (two printed lines, then the error) and
## touches no file; a third argument of any kind is ignored.
function test_remux_arguments ()
  remux_make_video ("clip.webm", "webm-vp8-vorbis", 10, 64, 48, 25);
  usage = ["Incorrect input arguments, usage is as follows \n", ...
           "movexRemux (<Input video file : string>, <Output Avi file : string>)\n"];
  bad_calls = {
    "no arguments",            @() movexRemux ()
    "one argument",            @() movexRemux ("clip.webm")
    "number as input path",    @() movexRemux (5, "out.avi")
    "number as output path",   @() movexRemux ("clip.webm", 5)
    "cell as output path",     @() movexRemux ("clip.webm", {"out.avi"})
    "uint8 bytes as path",     @() movexRemux (uint8 ("clip.webm"), "out.avi")
    ## Three rows of two columns: six characters, room for five.
    "path that cannot be fetched", @() movexRemux (["cl"; "ip"; ".w"], "out.avi")
  };
  for k = 1:rows (bad_calls)
    [printed, message] = movex_capture (bad_calls{k, 2}, 0);
    movex_expect ({printed, message}, {usage, "movexRemux: Incorrect inputs"}, bad_calls{k, 1});
    movex_expect (exist ("out.avi", "file"), 0, [bad_calls{k, 1} ": output file"]);
  endfor

  extra_arguments = {42, "third.avi", {}, []};
  for k = 1:numel (extra_arguments)
    output = sprintf ("extra-%d.avi", k);
    [printed, message] = movex_capture (@() movexRemux ("clip.webm", output, extra_arguments{k}), 0);
    label = sprintf ("third argument %d", k);
    movex_expect ({printed, message}, {"", ""}, label);
    info = remux_video_info (output);
    movex_expect ({info.codec, info.width, info.height, info.frames}, {"rawvideo", 64, 48, 10}, [label ": AVI"]);
  endfor
  movex_expect (exist ("third.avi", "file"), 0, "the third argument is not a path");
endfunction
