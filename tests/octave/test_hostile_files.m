## Hostile files made at test time from small real files (tools/
## movex_make_hostile): sample tables and OpenDML indexes that claim far
## more than the file holds or list the same data again and again, times
## that pass 2^63 ns once scaled (beside an audio track, which the engine's
## demuxer would fill with endless gaps), chunks all empty or all past the
## file's end. Each is opened (and its last frame grabbed) or refused with a
## clear message in a child Octave, and converted or refused, within
## generous bounds of time and peak resident memory (correctness bounds:
## before, these took minutes and gigabytes). The figures are printed.
## Ctrl-C during the slowest open, now a long index of a real file, ends it
## at once with an error that says so.
function test_hostile_files ()
  crafted_files ();
  interrupted_index ();
endfunction

function crafted_files ()
  tool_dir = fullfile (fileparts (fileparts (which ("movexAttach"))), "tools");
  remux_make_video ("seed.mp4", "mp4-h264-aac", 30, 96, 64, 25);
  [status, output] = system (["ffmpeg -v error -nostdin -y -i seed.mp4 -an -c:v mjpeg -q:v 2 ", ...
                              "-pix_fmt yuvj420p seed.avi && ffmpeg -v error -nostdin -y -i seed.mp4 -an ", ...
                              "-c:v rawvideo -pix_fmt bgr24 seed-raw.avi 2>&1"]);
  movex_expect (status, 0, ["ffmpeg: " output]);
  refused_index = "its OpenDML index names the same standard index more than once";
  ## kind, seed, what movexAttach says ("" : opens with 30 frames), whether movexRemux converts it
  cases = {
    ## The first video track is a hostile one: its samples of one unit each
    ## lie mostly before the edit's start, and 12 are pictures (ffprobe's count).
    "mp4-tracks",    "seed.mp4", "frames 12",                                                          true
    "mp4-stts",      "seed.mp4", "",                                                                   true
    "mp4-timescale", "seed.mp4", "cannot play 'mp4-timescale.mp4': its timestamps lie beyond 146 years", false
    ## 131,072 samples that are all the first one's data: 2.4 GB converted, before.
    "mp4-repeat",    "seed.mp4", "cannot play 'mp4-repeat.mp4': its index counts the same data again and again: its frames hold more bytes than the file", false
    ## 32,768 idx1 entries that are all the first chunk: 605 MB converted, before.
    "avi-repeat",    "seed.avi", "cannot play 'avi-repeat.avi': its index counts the same data again and again: its frames hold more bytes than the file", false
    "avi-super",     "seed.avi", ["cannot play 'avi-super.avi': " refused_index],                         false
    ## Uncompressed video needs no frame to be called decodable; its
    ## frames, empty or outside the file, cannot be counted: said why.
    "avi-empty",     "seed-raw.avi", "cannot play 'avi-empty.avi': its frames cannot be counted: its video stream ended before its first frame", []
    "avi-past",      "seed-raw.avi", "cannot play 'avi-past.avi': its frames cannot be counted: its video stream ended before its first frame", []
  };
  for k = 1:rows (cases)
    [kind, seed, expected, converts] = cases{k, :};
    file = [kind seed(end - 3:end)];
    [status, output] = system (sprintf ("'%s' %s %s %s 2>&1", fullfile (tool_dir, "movex_make_hostile"), kind, file, seed));
    movex_expect (status, 0, [kind ": " output]);
    code = sprintf (["t = tic ();\ntry\n  [h, info] = movexAttach ('%s');\n  x = movexGrab (h, info.frames - 1);\n", ...
                     "  movexRelease (h);\n  said = sprintf ('frames %%d', info.frames);\n", ...
                     "catch err\n  said = err.message;\nend\n"], file);
    if (! isempty (converts))
      code = [code sprintf(["try\n  movexRemux ('%s', 'out.avi');\n  said = [said ' | converted'];\n", ...
                            "catch err\n  said = [said ' | ' err.message];\nend\n"], file)];
    endif
    code = [code "hwm = regexp (fileread ('/proc/self/status'), 'VmHWM:\\s*(\\d+)', 'tokens', 'once'){1};\n", ...
            "printf ('%s\\n%.3f\\n%s\\n', said, toc (t), hwm);\n"];
    [~, out] = movex_child (code, 120);
    lines = strsplit (strtrim (out), "\n");
    movex_expect (numel (lines) >= 3, true, [kind ": the child printed " out]);
    [said, seconds, peak_mb] = deal (lines{end - 2}, str2double (lines{end - 1}), str2double (lines{end}) / 1024);
    printf ("%-14s %6.3f s %6.1f MB peak  %s\n", kind, seconds, peak_mb, said);
    opened = "frames 30";
    if (strncmp (expected, "frames ", 7))
      opened = expected;
    elseif (! isempty (expected))
      opened = ["movexAttach: " expected];
    endif
    if (isempty (converts))
      movex_expect (said, opened, kind);
    elseif (converts)
      movex_expect (said, [opened " | converted"], kind);
      movex_expect (exist ("out.avi", "file") == 2, true, [kind ": no output"]);
      delete ("out.avi");
    else
      movex_expect (strncmp (said, [opened " | "], numel (opened) + 3), true, [kind ": " said]);
      movex_expect (exist ("out.avi", "file"), 0, [kind ": an output was left"]);
    endif
    ## Generous: the faults they guard against took minutes and gigabytes.
    movex_expect (seconds < 5, true, sprintf ("%s: %.1f s", kind, seconds));
    movex_expect (peak_mb < 200, true, sprintf ("%s: %.0f MB peak", kind, peak_mb));
  endfor
endfunction

## Four million frames of 1 x 1 pixels (an idx1 of 64 MB, read in most of
## a second); SIGINT reaches the child Octave as the open starts.
function interrupted_index ()
  [status, output] = system (["ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt gray -s 1x1 -r 1000 -i /dev/zero ", ...
                              "-frames:v 4000000 -c:v copy long.avi 2>&1"]);
  movex_expect (status, 0, ["ffmpeg: " output]);
  [out, waited] = movex_interrupt_open ("long.avi", 0.1);
  printf ("Ctrl-C during the open of long.avi: the child ended %.3f s after SIGINT\n", waited);
  ## Caught while the file is screened, or while its frames are counted.
  said = strrep (out, "its frames cannot be counted: opening was interrupted", "opening was interrupted");
  movex_expect (said, "opening\n[movexAttach: cannot play 'long.avi': opening was interrupted (Ctrl-C)]\nalive 0 0\n",
                ["Ctrl-C while reading a long index: " out]);
  movex_expect (waited < 2, true, sprintf ("the child took %.1f s to stop", waited));
  delete ("long.avi");
endfunction
