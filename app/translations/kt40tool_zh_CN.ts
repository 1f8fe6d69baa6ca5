<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Commission</name>
    <message>
        <source>%1:%2: station %3 is planned with %4 = %5, but the line runs with %6; give the line&apos;s own --%4</source>
        <translation>%1:%2: 站 %3 计划 %4 = %5，但线路使用 %6；请给出线路自己的 --%4</translation>
    </message>
    <message>
        <source>%1:%2: station %3 at %4 baud is the factory address and rate: every new module connected after it would answer with it; plan it last, or give it another address</source>
        <translation>%1:%2: 站 %3（%4 波特）是出厂地址和速率：之后接入的每个新模块都会与它同时应答；请把它排在最后，或给它另一个地址</translation>
    </message>
    <message>
        <source>connect the next new module alone</source>
        <translation>单独接入下一个新模块</translation>
    </message>
    <message>
        <source>power the module now</source>
        <translation>现在给模块上电</translation>
    </message>
    <message>
        <source>station %1 (%2 of %3): %4</source>
        <translation>站 %1（第 %2 个，共 %3 个）：%4</translation>
    </message>
    <message>
        <source>%1 is given twice for station %2</source>
        <translation>站 %2 的 %1 给出了两次</translation>
    </message>
    <message>
        <source>%1: the module&apos;s channels are ch1 to ch4</source>
        <translation>%1：模块的通道为 ch1 到 ch4</translation>
    </message>
    <message>
        <source>a plan&apos;s settings belong in a station&apos;s section, [N]</source>
        <translation>计划的设置应写在站的小节 [N] 中</translation>
    </message>
    <message>
        <source>[0] is the broadcast address: plan each station at an address from 1 to 255</source>
        <translation>[0] 是广播地址：每个站请计划在 1 到 255 的地址</translation>
    </message>
    <message>
        <source>station %1 is planned twice (line %2)</source>
        <translation>站 %1 计划了两次（第 %2 行）</translation>
    </message>
    <message>
        <source>the station address is the section&apos;s number, [%1]; no address line</source>
        <translation>站地址就是小节的编号 [%1]；不要写 address 行</translation>
    </message>
    <message>
        <source>: no station planned; a section [N] a station</source>
        <translation>：没有计划任何站；每个站一个小节 [N]</translation>
    </message>
    <message>
        <source>%1:%2: station %3 is outside the final scan&apos;s addresses %4-%5, which could not find it there; widen the scan</source>
        <translation>%1:%2：站 %3 不在最终扫描的地址 %4-%5 之内，最终扫描无法在那里找到它；请扩大扫描范围</translation>
    </message>
    <message>
        <source>%1:%2: station %3 is planned at %4 baud, but the port is a gateway, whose line keeps its own rate: the module would be lost behind it; plan it at %5 baud</source>
        <translation>%1:%2：站 %3 计划为 %4 波特，但该端口是网关，网关的线路保持它自己的速率：模块改速后将无法通过网关访问；请计划为 %5 波特</translation>
    </message>
</context>
<context>
    <name>Config</name>
    <message>
        <source>&quot;%1&quot; is not a section; accepts [N] or [station N] with a station address from 0 to 255</source>
        <translation>&quot;%1&quot; 不是节名; 应为 [N] 或 [station N], 站地址 0 到 255</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not name = value</source>
        <translation>&quot;%1&quot; 不是 &quot;名称 = 值&quot; 的格式</translation>
    </message>
    <message>
        <source>unknown setting &quot;%1&quot;; see kt40ctl --help for the names</source>
        <translation>未知的设置 &quot;%1&quot;; 设置名见 kt40ctl --help</translation>
    </message>
    <message>
        <source>%1: cannot be read (%2)</source>
        <translation>%1: 无法读取 (%2)</translation>
    </message>
    <message>
        <source>nothing written to station %1: its settings could not be backed up</source>
        <translation>未写入站 %1: 无法备份它的设置</translation>
    </message>
    <message>
        <source>nothing (read only)</source>
        <translation>无 (只读)</translation>
    </message>
    <message>
        <source>a whole number from %1 to %2</source>
        <translation>%1 到 %2 的整数</translation>
    </message>
    <message>
        <source>a number from %1 to %2 with at most one decimal</source>
        <translation>%1 到 %2 的数, 最多一位小数</translation>
    </message>
    <message>
        <source>one of %1</source>
        <translation>以下之一: %1</translation>
    </message>
    <message>
        <source> (or %1)</source>
        <translation> (或 %1)</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is refused; accepts %3</source>
        <translation>%1: &quot;%2&quot; 被拒绝; 可用: %3</translation>
    </message>
    <message>
        <source>%1 is read only</source>
        <translation>%1 是只读的</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not a whole number; accepts %3</source>
        <translation>%1: &quot;%2&quot; 不是整数; 可用: %3</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not a number with at most one decimal; accepts %3</source>
        <translation>%1: &quot;%2&quot; 不是最多一位小数的数; 可用: %3</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is out of range; accepts %3</source>
        <translation>%1: &quot;%2&quot; 超出范围; 可用: %3</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not accepted; accepts %3</source>
        <translation>%1: &quot;%2&quot; 不可用; 可用: %3</translation>
    </message>
    <message>
        <source>illegal function</source>
        <translation>非法功能</translation>
    </message>
    <message>
        <source>illegal data address</source>
        <translation>非法数据地址</translation>
    </message>
    <message>
        <source>illegal data value</source>
        <translation>非法数据值</translation>
    </message>
    <message>
        <source>slave device failure</source>
        <translation>从站设备故障</translation>
    </message>
    <message>
        <source>acknowledge</source>
        <translation>已确认, 处理中</translation>
    </message>
    <message>
        <source>slave device busy</source>
        <translation>从站设备忙</translation>
    </message>
    <message>
        <source>exception %1 (%2)</source>
        <translation>异常码 %1 (%2)</translation>
    </message>
    <message>
        <source>exception %1</source>
        <translation>异常码 %1</translation>
    </message>
    <message>
        <source> to %1</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>station %1 answered%2 with %3</source>
        <translation>站 %1%2 回复了%3</translation>
    </message>
    <message>
        <source>the reply of station %1%2 cannot be decoded</source>
        <translation>站 %1%2 的回复无法解码</translation>
    </message>
    <message>
        <source>no reply from station %1%2</source>
        <translation>站 %1%2 没有回复</translation>
    </message>
    <message>
        <source>no fitting reply from station %1%2 (%3)</source>
        <translation>站 %1%2 没有相符的回复 (%3)</translation>
    </message>
    <message>
        <source>the lines before any section</source>
        <translation>第一节之前</translation>
    </message>
    <message>
        <source>station %1</source>
        <translation>站 %1</translation>
    </message>
    <message>
        <source>%1 and %2 both set %1 for %3 (lines %4 and %5)</source>
        <translation>%1 与 %2 都设定了%3 的 %1 (第 %4 和 %5 行)</translation>
    </message>
    <message>
        <source>%1 = %2 is above %3 = %4 for %5</source>
        <translation>%5: %1 = %2 大于 %3 = %4</translation>
    </message>
    <message>
        <source>%1 is set twice for %2 (line %3)</source>
        <translation>%2 的 %1 设定了两次 (另见第 %3 行)</translation>
    </message>
</context>
<context>
    <name>Frames</name>
    <message>
        <source>fits</source>
        <translation>相符</translation>
    </message>
    <message>
        <source>exception</source>
        <translation>异常应答</translation>
    </message>
    <message>
        <source>incomplete</source>
        <translation>不完整</translation>
    </message>
    <message>
        <source>wrong CRC</source>
        <translation>CRC错误</translation>
    </message>
    <message>
        <source>wrong station</source>
        <translation>站地址不符</translation>
    </message>
    <message>
        <source>wrong function</source>
        <translation>功能码不符</translation>
    </message>
    <message>
        <source>wrong length</source>
        <translation>长度不符</translation>
    </message>
    <message>
        <source>unknown request</source>
        <translation>没有对应的请求</translation>
    </message>
</context>
<context>
    <name>LineTest</name>
    <message>
        <source>errors grow with the rate: check the terminating resistors at both ends, stubs (reflections) and the cable&apos;s length; until then use the fastest rate without an error</source>
        <translation>错误随波特率增加: 请检查总线两端的终端电阻、分支线(反射)和电缆长度; 在此之前请使用无错误的最高波特率</translation>
    </message>
    <message>
        <source>our own request came back before the reply: the adapter echoes what it sends; switch its echo off or use one without echo</source>
        <translation>应答之前收到了本机发出的请求: 转换器回显其发送的数据; 请关闭回显或换用无回显的转换器</translation>
    </message>
    <message>
        <source>00 or FF bytes came before replies: the line floats between frames; it needs bias (fail-safe) resistors</source>
        <translation>应答之前收到 00 或 FF 字节: 帧间总线电平悬空; 需要加偏置(失效保护)电阻</translation>
    </message>
    <message>
        <source>replies came in pieces or never sooner than about 16 ms: a USB adapter&apos;s latency timer holds the bytes back; set it lower (1 ms)</source>
        <translation>应答分段到达或从不早于约 16 ms: USB 转换器的延迟定时器滞留了数据; 请将其调低(1 ms)</translation>
    </message>
    <message>
        <source>garbled or damaged replies: two modules probably answer at this address; connect them one at a time and give each its own address</source>
        <translation>应答混乱或损坏: 可能有两个模块使用同一地址应答; 请逐个连接模块并分别设置各自的地址</translation>
    </message>
    <message>
        <source>the station answers after the wait: lengthen the wait for its replies beyond its slowest answer</source>
        <translation>该站在等待时间之后才应答: 请将等待应答的时间延长到超过其最慢的应答</translation>
    </message>
    <message>
        <source>, </source>
        <translation>，</translation>
    </message>
    <message>
        <source>%1 of %2 at %3</source>
        <translation>%3 波特率下 %2 次中 %1 次</translation>
    </message>
    <message>
        <source>; </source>
        <translation>；</translation>
    </message>
    <message>
        <source>our request came back before the reply: </source>
        <translation>应答之前收到本机的请求: </translation>
    </message>
    <message>
        <source>00 or FF bytes before the reply: </source>
        <translation>应答之前有 00 或 FF 字节: </translation>
    </message>
    <message>
        <source> (first: %1)</source>
        <translation> (首次: %1)</translation>
    </message>
    <message>
        <source>replies in pieces: </source>
        <translation>应答分段: </translation>
    </message>
    <message>
        <source>, gaps up to %1 ms</source>
        <translation>，间隔最长 %1 ms</translation>
    </message>
    <message>
        <source>turnaround never below %1 ms at %2 (median %3 ms)</source>
        <translation>%2 波特率下应答时间从未低于 %1 ms (中位数 %3 ms)</translation>
    </message>
    <message>
        <source>garbled replies: </source>
        <translation>应答混乱: </translation>
    </message>
    <message>
        <source>a wrong CRC in most replies: </source>
        <translation>多数应答 CRC 错误: </translation>
    </message>
    <message>
        <source>replies after the wait of %1 ms: </source>
        <translation>超过 %1 ms 等待时间后的应答: </translation>
    </message>
    <message>
        <source>, the latest %1 ms after the request</source>
        <translation>，最晚在请求后 %1 ms</translation>
    </message>
    <message>
        <source>%1 of %2 failed at %3</source>
        <translation>%3 波特率下 %2 次中 %1 次失败</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%2 次中 %1 次</translation>
    </message>
    <message>
        <source>turnaround never below %1 ms (median %2 ms)</source>
        <translation>应答时间从未低于 %1 ms (中位数 %2 ms)</translation>
    </message>
</context>
<context>
    <name>RecordFile</name>
    <message>
        <source>%1 cannot be written (%2)</source>
        <translation>无法写入 %1 (%2)</translation>
    </message>
    <message>
        <source>%1 is a link to %2, which does not exist</source>
        <translation>%1 是链接, 其目标 %2 不存在</translation>
    </message>
    <message>
        <source>%1 is a link to %2, which is not a regular file</source>
        <translation>%1 是链接, 其目标 %2 不是普通文件</translation>
    </message>
    <message>
        <source>%1 is a folder</source>
        <translation>%1 是文件夹</translation>
    </message>
    <message>
        <source>%1 is not a regular file</source>
        <translation>%1 不是普通文件</translation>
    </message>
    <message>
        <source>%1 exists</source>
        <translation>%1 已存在</translation>
    </message>
    <message>
        <source>%1 is read-only</source>
        <translation>%1 是只读文件</translation>
    </message>
    <message>
        <source>the folder %1 does not exist</source>
        <translation>文件夹 %1 不存在</translation>
    </message>
    <message>
        <source>the folder %1 cannot be written</source>
        <translation>文件夹 %1 不可写入</translation>
    </message>
</context>
<context>
    <name>Report</name>
    <message>
        <source>connection lost</source>
        <translation>连接已断开</translation>
    </message>
</context>
</TS>
