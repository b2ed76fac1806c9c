## Files the media engine cannot play: movexAttach raises an error naming
## the file, with the engine's own reason where it gave one, and leaves no
## media object alive and COM uninitialised. What is not a regular file is
## refused before anything opens it (a named pipe would block the open).
## Ctrl-C while the frames of a file are counted ends the open with an
## error that says so, and the session carries on.
function test_graph_failures ()
  no_video = "it holds no video stream that the media engine can decode";
  undetermined = " (the media engine: Could not determine type of stream.)";
  movex_write_bytes ("notes.txt", uint8 ("A text file, not a video.\n"));
  rand_state = rand ("state");
  rand ("state", 7);
  movex_write_bytes ("noise.webm", uint8 (randi ([0 255], 1, 20000)));
  rand ("state", rand_state);
  movex_write_bytes ("empty.mp4", zeros (1, 0, "uint8"));
  remux_make_video ("sound.ogg", "audio-only", 30, 64, 48, 30);
  mkdir ("folder.avi");
  [status, output] = system ("mkfifo pipe.webm");
  movex_expect (status, 0, ["mkfifo: " output]);
  ## file, error message
  cases = {
    "notes.txt",     ["movexAttach: cannot play 'notes.txt': " no_video undetermined]
    "noise.webm",    ["movexAttach: cannot play 'noise.webm': " no_video undetermined]
    "empty.mp4",     ["movexAttach: cannot play 'empty.mp4': " no_video " (the media engine: Stream contains no data.)"]
    "sound.ogg",     ["movexAttach: cannot play 'sound.ogg': " no_video]
    "missing.webm",  "movexAttach: cannot open 'missing.webm': No such file or directory"
    "folder.avi",    "movexAttach: cannot open 'folder.avi': it is a folder, not a regular file"
    "pipe.webm",     "movexAttach: cannot open 'pipe.webm': it is a named pipe, not a regular file"
    "/dev/zero",     "movexAttach: cannot open '/dev/zero': it is a device, not a regular file"
  };
  for k = 1:rows (cases)
    [file, expected] = cases{k, :};
    for layout = {0, 2}
      [~, message] = movex_capture (@() movexAttach (file, layout{1}), 1);
      movex_expect (message, expected, sprintf ("%s, layout %d", file, layout{1}));
      [live, com] = movexAttach ("--live-objects");
      movex_expect ([live com], [0 0], [file ": media objects alive, COM initialisations after the refusal"]);
      movex_expect (mislocked ("movexAttach"), false, [file ": movexAttach locked after the refusal"]);
    endfor
  endfor
  interrupted_count ();
endfunction

## Counting the frames of a Matroska file without an index of its own
## takes a demuxing pass over the file: 400,000 tiny frames take seconds
## (the file is one second of video stream-copied 400 times). A child
## Octave opening it is sent SIGINT half a second into the open.
function interrupted_count ()
  [status, output] = system (["ffmpeg -v error -nostdin -y -f lavfi -i color=size=8x8:rate=1000 -frames:v 1000 ", ...
                              "-c:v rawvideo -pix_fmt gray seed.mkv && ffmpeg -v error -nostdin -y -stream_loop 399 ", ...
                              "-i seed.mkv -c copy many.mkv"]);
  movex_expect (status, 0, ["ffmpeg: " output]);
  movex_expect (movex_interrupt_open ("many.mkv", 0.5),
                ["opening\n[movexAttach: cannot play 'many.mkv': its frames cannot be counted: ", ...
                 "opening was interrupted (Ctrl-C)]\nalive 0 0\n"], "Ctrl-C while counting frames");
endfunction

