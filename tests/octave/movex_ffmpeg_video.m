## movex_ffmpeg_video (FILE, FRAMES, WIDTH, HEIGHT, RATE, OPTIONS): frames
## numbered 0.. by tools/movex_make_frames (decode_frame_id reads them),
## encoded by ffmpeg at input rate RATE (text, "30000/1001") with output
## OPTIONS into FILE. Fails loudly when the video cannot be made.
function movex_ffmpeg_video (file, frames, width, height, rate, options)
  tool = fullfile (fileparts (fileparts (which ("movexAttach"))), "tools", "movex_make_frames");
  command = sprintf (["'%s' %d %d %d | ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt rgb24 -s %dx%d -r %s -i - " ...
                      "%s '%s' 2>&1"], tool, frames, width, height, width, height, rate, options, file);
  [status, output] = system (command);
  if (status != 0)
    error ("cannot make %s: %s", file, output);
  endif
endfunction
