// The TSL UMD 5.0 receiver of the end-to-end test: the npm package
// tsl-umd-v5 listening on the UDP port given, one line per display message
// it takes out of a packet. NODE_PATH names the folder it was installed in.
//
//   node tslreceiver.js <port>
const TSL5 = require('tsl-umd-v5');

const port = parseInt(process.argv[2], 10);
const umd = new TSL5();
umd.on('message', (msg) => {
  const d = msg.display || {};
  console.log(`tsl screen=${msg.screen} index=${msg.index} rh=${d.rh_tally} text=${d.text_tally}` +
              ` lh=${d.lh_tally} brightness=${d.brightness} label=${d.text}`);
});
umd.listenUDP(port);
console.log(`listening ${port}`);
// The test ends this process; it also ends with its standard input.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
