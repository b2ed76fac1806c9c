%movexRemux  Convert a video into an uncompressed AVI file.
%   movexRemux(input_video, output_avi) converts the video file input_video,
%   of any format the media engine can play, into the AVI file output_avi:
%   its video stream as uncompressed 24-bit frames of the same size, frame
%   count and rate; audio and other streams are left out.
%
%   Arguments
%     input_video    the name of the video file to read (char).
%     output_avi     the name of the AVI file to write (char); an existing
%                    file is replaced only once the conversion is complete.
%                    It must not be input_video itself.
%
%   Returns nothing. It returns when the conversion is complete; while a long
%   one runs it prints "Converting" every 15 seconds. The AVI is written
%   under a hidden name beside output_avi (".NAME.PID-N.part") and renamed
%   to output_avi at the end: a conversion that fails, is interrupted or
%   whose process is killed never leaves a file under that name, and an
%   existing output_avi keeps its bytes (a killed process leaves its
%   ".part" file behind).
%
%   Errors
%     "Incorrect inputs"       fewer than two arguments or one that is not
%                              text (the usage is printed first); further
%                              arguments are ignored.
%     "Error in setting up conversion filter graph."
%                              the input cannot be read, the output cannot be
%                              written, either is not a regular file (a
%                              folder, a named pipe, a device), the media
%                              engine cannot play the input's video, or the
%                              input's own index lists the same data again
%                              and again (it would convert into a file many
%                              times its size); where the reason is known it
%                              is printed on the standard error stream first.
%     "Conversion of ... failed: ..."
%                              the media engine stopped with an error part
%                              way (its reason in brackets, its detail on the
%                              standard error stream), or the video changes
%                              its picture size or frame rate mid-stream,
%                              which an AVI cannot hold; the output file is
%                              left as it was.
%     "Conversion of ... was interrupted, ..."
%                              Ctrl-C; the conversion stops within a second
%                              and the output file is left as it was.
%
%   Example
%     movexRemux('clip.mp4', 'clip.avi');
%     [h, info] = movexAttach('clip.avi');
%     frame = movexGrab(h, 0);
%     movexRelease(h);
%
%   See also movexAttach, movexGrab.
