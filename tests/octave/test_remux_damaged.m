## What the user gets when a conversion meets trouble mid-way.
## - A source whose middle is overwritten: the engine skips what it cannot
##   read and resumes at the next key frame, or ends the stream there; it
##   reports a normal end either way. The call returns normally and the AVI
##   is valid: the frames it holds are source frames in their order, all
##   of those before the damage, and fewer than the source has.
## - An output that cannot be written to its end (a file size limit): the
##   engine stops with an error, and the call raises the conversion error
##   naming both files and the engine's reason (its detail on stderr); no
##   output and no temporary file is left; the host carries on and a second
##   conversion in it reports the same.
function test_remux_damaged ()
  frames = 100;
  damages = {
    "webm-vp8-vorbis",   0
    "webm-vp8-vorbis",   255
    "ogg-theora-vorbis", 0
    "ogg-theora-vorbis", 255
  };
  for k = 1:rows (damages)
    [kind, fill] = damages{k, :};
    label = sprintf ("%s, middle overwritten with %d", kind, fill);
    source = ["source-" kind];
    if (! exist (source, "file"))
      remux_make_video (source, kind, frames, 160, 120, 25);
    endif
    data = fileread (source);
    middle = floor (numel (data) / 2);
    data(middle + (1:2000)) = char (fill);
    movex_write_bytes ("damaged", data);

    [printed, message] = movex_capture (@() movexRemux ("damaged", "damaged.avi"), 0);
    movex_expect ({printed, message}, {"", ""}, [label ": console and error"]);
    info = remux_video_info ("damaged.avi");
    movex_expect ({info.codec, info.pix_fmt, info.width, info.height}, {"rawvideo", "bgr24", 160, 120},
                  [label ": the AVI as ffprobe reads it"]);
    converted = remux_frames ("damaged.avi", 160, 120);
    numbers = arrayfun (@(i) decode_frame_id (converted(:, :, :, i)), 1:size (converted, 4));
    if (numel (numbers) >= frames || numel (numbers) < 45 || ! isequal (numbers(1:45), 0:44)
        || any (diff (numbers) <= 0) || numbers(end) >= frames)
      error ("%s: unexpected frames in the AVI: %s", label, mat2str (numbers));
    endif
  endfor

  ## 30 frames of 160 x 120 take about 1.7 MB; the limit allows 64 KiB.
  remux_make_video ("clip.webm", "webm-vp8-vorbis", 30, 160, 120, 25);
  [err_text, out_text, status] = limited_child (64,
    ["for output = {'limited.avi', 'again.avi'}\n", ...
     "  try\n", ...
     "    movexRemux ('clip.webm', output{1});\n", ...
     "    printf ('returned\\n');\n", ...
     "  catch err\n", ...
     "    printf ('[%s]\\n', err.message);\n", ...
     "  end\n", ...
     "end\n", ...
     "printf ('alive\\n');\n"]);
  failure = @(output) sprintf (["[movexRemux: Conversion of 'clip.webm' failed: the media engine stopped with an ", ...
                                "error (Could not write to resource.), so the output file '%s' is left as it ", ...
                                "was.]\n"], output);
  movex_expect ({out_text, status}, {[failure("limited.avi") failure("again.avi") "alive\n"], 0},
                "conversions stopped by the size limit");
  ## The engine's detail, one report per conversion, goes to stderr.
  details = regexp (err_text, "^movexRemux: the media engine's detail: .*?File too large$", "match", "lineanchors");
  movex_expect (numel (details), 2, ["the engine's detail on stderr: " err_text]);
  movex_expect ({exist("limited.avi", "file"), exist("again.avi", "file"), {dir(".*.part").name}}, {0, 0, {}},
                "nothing left of the stopped conversions");
endfunction

## movex_child, with the size of files the child may write limited to
## KIB kibibytes (and the limit's signal ignored, so a write past it fails
## instead of ending the process).
function [err_text, out_text, status] = limited_child (kib, code)
  cli = getenv ("MOVEX_OCTAVE_CLI");
  mex_dir = fileparts (which ("movexRemux"));
  movex_write_bytes ("child_code.m", code);
  status = system (sprintf (["bash -c \"trap '' XFSZ; ulimit -f %d; exec '%s' --no-gui --norc --quiet --no-history ", ...
                             "--eval \\\"addpath ('%s'); source ('child_code.m');\\\"\" > child_out.txt 2> child_err.txt"],
                            kib, cli, mex_dir));
  err_text = fileread ("child_err.txt");
  out_text = fileread ("child_out.txt");
endfunction
